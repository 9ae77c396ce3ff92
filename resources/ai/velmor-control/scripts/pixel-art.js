// Pixel art: a 16 x 16 sprite written pixel by pixel from a text grid.
// Preview it with get_preview and {"options": {"maxWidth": 256, "nearestNeighbor": true}}.
var palette = {
  '.': null,
  'k': [24, 20, 37, 255],
  'r': [228, 59, 68, 255],
  'o': [247, 118, 34, 255],
  'y': [254, 231, 97, 255],
  'w': [255, 255, 255, 255]
};
var rows = [
  '................',
  '.....kkkkkk.....',
  '...kkrrrrrrkk...',
  '..krrrrrrrrrrk..',
  '.krrwwrrrrrrrrk.',
  '.krwwrrrrrrrrrk.',
  'krrwrrrrrrrrrrrk',
  'krrrrrrrrrrrrrrk',
  'krrrrrrrrrrrrook',
  'krrrrrrrrrrroook',
  '.krrrrrrrrrooyk.',
  '.krrrrrrrroooyk.',
  '..krrrrroooyyk..',
  '...kkooooyykk...',
  '.....kkkkkk.....',
  '................'
];
var size = 16;
var doc = app.newDocument(size, size, {name: 'Sprite'});
var sprite = doc.addLayer('Sprite');
var bytes = new Uint8Array(size * size * 4);
for (var y = 0; y < size; ++y) {
  for (var x = 0; x < size; ++x) {
    var colour = palette[rows[y].charAt(x)];
    if (!colour) continue;
    var at = (y * size + x) * 4;
    for (var c = 0; c < 4; ++c) bytes[at + c] = colour[c];
  }
}
sprite.setPixels({x: 0, y: 0, width: size, height: size, data: bytes.buffer});
// The sprite's colours become the document's palette (doc.savePalette writes
// it as .pal, .gpl, .hex, .act or .aco; doc.loadPalette reads one back).
doc.setPalette(['#181425', '#e43b44', '#f77622', '#fee761', '#ffffff'],
               {names: ['outline', 'red', 'orange', 'yellow', 'white']});
velmor.setResult({documentId: doc.id, layerId: sprite.id, palette: doc.getPalette().colors});
