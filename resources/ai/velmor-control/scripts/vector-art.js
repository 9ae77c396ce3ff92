// Geometric art from selections and fills. This build's scripting interface
// has no vector shape layers; flat shapes are made by selecting a rectangle
// or an ellipse and reading the selection mask into layer pixels.
var doc = app.newDocument(240, 240, {name: 'Geometry'});
var ground = doc.addLayer('Ground');
ground.fill('#0f172a');

// Writes the current selection as solid colour into a new layer.
function shapeLayer(name, rgb) {
  var mask = doc.selection.getMask();
  var coverage = new Uint8Array(mask.data);
  var bytes = new Uint8Array(mask.width * mask.height * 4);
  for (var i = 0; i < mask.width * mask.height; ++i) {
    bytes[i * 4] = rgb[0];
    bytes[i * 4 + 1] = rgb[1];
    bytes[i * 4 + 2] = rgb[2];
    bytes[i * 4 + 3] = coverage[i];
  }
  var layer = doc.addLayer(name);
  layer.setPixels({x: mask.x, y: mask.y, width: mask.width, height: mask.height, data: bytes.buffer});
  doc.selection.deselect();
  return layer;
}

doc.selection.selectEllipse(40, 40, 160, 160);
shapeLayer('Disc', [250, 204, 21]);
doc.selection.selectRect(70, 110, 100, 20);
shapeLayer('Bar', [15, 23, 42]);
doc.selection.selectEllipse(95, 60, 50, 50);
var eye = shapeLayer('Eye', [239, 68, 68]);
eye.opacity = 90;
velmor.setResult({documentId: doc.id, layers: doc.layers.length});
