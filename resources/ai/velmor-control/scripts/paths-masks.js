// Masking with selections: a soft-edged vignette. The selection is read as a
// coverage mask and used to cut a darkening layer; the ellipse's outline is
// kept as a saved path that serves as the clipping path. This build's
// scripting interface has no layer-mask objects.
var doc = app.newDocument(240, 160, {name: 'Vignette'});
var photo = doc.addLayer('Photo');
photo.fill('#e9c46a');
photo.fillRect(0, 100, 240, 60, '#2a9d8f');

doc.selection.selectEllipse(20, 10, 200, 140);
doc.selection.feather(12);
var mask = doc.selection.getMask({x: 0, y: 0, width: doc.width, height: doc.height});
doc.selection.deselect();

var coverage = new Uint8Array(mask.data);
var bytes = new Uint8Array(doc.width * doc.height * 4);
for (var i = 0; i < doc.width * doc.height; ++i) {
  bytes[i * 4 + 3] = 255 - coverage[i];  // dark outside the ellipse only
}
// The ellipse (20, 10, 200 x 140) as four smooth anchors with handles.
var k = 0.5523, cx = 120, cy = 80, rx = 100, ry = 70;
var edge = doc.addPath('Vignette edge', {subpaths: [{anchors: [
  {x: cx + rx, y: cy, inX: cx + rx, inY: cy - k * ry, outX: cx + rx, outY: cy + k * ry, smooth: true},
  {x: cx, y: cy + ry, inX: cx + k * rx, inY: cy + ry, outX: cx - k * rx, outY: cy + ry, smooth: true},
  {x: cx - rx, y: cy, inX: cx - rx, inY: cy + k * ry, outX: cx - rx, outY: cy - k * ry, smooth: true},
  {x: cx, y: cy - ry, inX: cx - k * rx, inY: cy - ry, outX: cx + k * rx, outY: cy - ry, smooth: true}]}]});
doc.clippingPath = edge;

var vignette = doc.addLayer('Vignette');
vignette.setPixels({x: 0, y: 0, width: doc.width, height: doc.height, data: bytes.buffer});
vignette.opacity = 60;
velmor.setResult({documentId: doc.id, vignette: vignette.id, maskWidth: mask.width, path: edge.id});
