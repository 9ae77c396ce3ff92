// Selections and layer masks: a selection made of a rectangle and an
// ellipse becomes a layer mask, a gradient mask is written as a block of
// bytes, and the selection is read back as a mask of coverage.
var doc = app.newDocument(200, 140, {name: 'Masks'});
doc.getLayer(doc.layers[0].id).fill('#f8fafc');

var photo = doc.addLayer('Photo');
photo.fill('#0ea5e9');
photo.fillRect(0, 90, 200, 50, '#166534');

// The selection: a rounded window; feathered so that its edge is soft.
var selection = doc.selection;
selection.selectEllipse(30, 20, 140, 100);
selection.feather(6);
photo.setLayerMask({fromSelection: true});   // the photo shows only inside the ellipse
selection.deselect();

// A mask from bytes: a left-to-right ramp over a second layer.
var tint = doc.addLayer('Tint');
tint.fill('#f43f5e');
var width = 200, height = 140;
var ramp = new Uint8Array(width * height);
for (var y = 0; y < height; ++y) {
  for (var x = 0; x < width; ++x) ramp[y * width + x] = Math.round(255 * x / (width - 1));
}
tint.setLayerMask({width: width, height: height, data: ramp.buffer});
tint.opacity = 60;

// Read back: the mask and a selection's coverage come as 1 byte per pixel.
var mask = photo.getLayerMask();
selection.selectRect(10, 10, 20, 20);
var coverage = selection.getMask({x: 0, y: 0, width: 40, height: 40});
selection.deselect();
velmor.setResult({documentId: doc.id, maskBounds: {x: mask.x, y: mask.y, width: mask.width, height: mask.height},
                  selectedInCorner: new Uint8Array(coverage.data)[15 * 40 + 15]});
