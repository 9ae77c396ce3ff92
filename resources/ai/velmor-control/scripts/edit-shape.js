// Changing an existing shape: the shape is a layer, so it is moved, scaled
// and recoloured by rewriting its pixels, and its copy is placed beside it.
var doc = app.newDocument(200, 120, {name: 'Shapes'});
doc.addLayer('Paper').fill('#ffffff');
var box = doc.addLayer('Box');
box.fillRect(20, 30, 50, 50, '#10b981');

box.moveTo(30, 35);
// Scale to 120 % x 80 % and recolour in one pass over the pixels: every
// target pixel takes the alpha of its nearest source pixel, the colour is new.
var block = box.getPixels();
var source = new Uint8Array(block.data);
var width = Math.round(block.width * 1.2), height = Math.round(block.height * 0.8);
var bytes = new Uint8Array(width * height * 4);
for (var y = 0; y < height; ++y) {
  var sy = Math.min(block.height - 1, Math.floor(y / 0.8));
  for (var x = 0; x < width; ++x) {
    var sx = Math.min(block.width - 1, Math.floor(x / 1.2));
    var to = (y * width + x) * 4;
    bytes[to] = 59; bytes[to + 1] = 130; bytes[to + 2] = 246;
    bytes[to + 3] = source[(sy * block.width + sx) * 4 + 3];
  }
}
box.setPixels({x: block.x, y: block.y, width: width, height: height, data: bytes.buffer});
box.moveTo(30, 35);

var copy = box.duplicate();
copy.name = 'Box copy';
copy.moveTo(120, 35);
velmor.setResult({documentId: doc.id, box: box.bounds, copy: copy.bounds});
