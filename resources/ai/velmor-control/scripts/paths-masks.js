// Masking with selections: a soft-edged vignette. A feathered ellipse
// selection becomes the inverted layer mask of a dark layer, so that only
// the area outside the ellipse darkens; the ellipse's outline is kept as a
// saved path that serves as the clipping path, and the two layers are
// grouped.
var doc = app.newDocument(240, 160, {name: 'Vignette'});
var photo = doc.addLayer('Photo');
photo.fill('#e9c46a');
photo.fillRect(0, 100, 240, 60, '#2a9d8f');

var vignette = doc.addLayer('Vignette');
vignette.fill('#000000');
vignette.opacity = 60;
doc.selection.selectEllipse(20, 10, 200, 140);
doc.selection.feather(12);
vignette.setLayerMask({fromSelection: true, invert: true});
doc.selection.deselect();

// The ellipse (20, 10, 200 x 140) as four smooth anchors with handles.
var k = 0.5523, cx = 120, cy = 80, rx = 100, ry = 70;
var edge = doc.addPath('Vignette edge', {subpaths: [{anchors: [
  {x: cx + rx, y: cy, inX: cx + rx, inY: cy - k * ry, outX: cx + rx, outY: cy + k * ry, smooth: true},
  {x: cx, y: cy + ry, inX: cx + k * rx, inY: cy + ry, outX: cx - k * rx, outY: cy + ry, smooth: true},
  {x: cx - rx, y: cy, inX: cx - rx, inY: cy + k * ry, outX: cx - rx, outY: cy - k * ry, smooth: true},
  {x: cx, y: cy - ry, inX: cx - k * rx, inY: cy - ry, outX: cx + k * rx, outY: cy - ry, smooth: true}]}]});
doc.clippingPath = edge;

var scene = doc.groupLayers([photo, vignette], 'Scene');
var mask = vignette.getLayerMask();
velmor.setResult({documentId: doc.id, scene: scene.id, vignette: vignette.id, path: edge.id,
                  mask: {x: mask.x, y: mask.y, width: mask.width, height: mask.height}});
