// Changing an existing shape: the shape is a layer, so it is moved, scaled
// with layer.transform and recoloured by rewriting its pixels, and its copy
// is placed beside it and slanted by moving its corners.
var doc = app.newDocument(200, 120, {name: 'Shapes'});
doc.addLayer('Paper').fill('#ffffff');
var box = doc.addLayer('Box');
box.fillRect(20, 30, 50, 50, '#10b981');

box.moveTo(30, 35);
// Scale to 120 % x 80 % about the box's top-left corner:
// x' = a*x + c*y + e, y' = b*x + d*y + f.
var at = box.bounds;
box.transform({matrix: [1.2, 0, 0, 0.8, at.x * (1 - 1.2), at.y * (1 - 0.8)], interpolation: 'nearest'});

// Recolour: keep each pixel's alpha, give it the new colour.
var block = box.getPixels();
var source = new Uint8Array(block.data);
var bytes = new Uint8Array(source.length);
for (var i = 0; i < block.width * block.height; ++i) {
  bytes[i * 4] = 59; bytes[i * 4 + 1] = 130; bytes[i * 4 + 2] = 246;
  bytes[i * 4 + 3] = source[i * 4 + 3];
}
box.setPixels({x: block.x, y: block.y, width: block.width, height: block.height, data: bytes.buffer});

var copy = box.duplicate();
copy.name = 'Box copy';
copy.moveTo(120, 35);
// The corners of the copy's bounds go to these points (top-left, top-right,
// bottom-right, bottom-left): a slant to the right.
var c = copy.bounds;
copy.transform({quad: [[c.x + 10, c.y], [c.x + c.width + 10, c.y],
                       [c.x + c.width, c.y + c.height], [c.x, c.y + c.height]]});
velmor.setResult({documentId: doc.id, box: box.bounds, copy: copy.bounds});
