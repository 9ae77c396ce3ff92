// Fur: many short tapered strokes along a direction field, each with
// pressure falling from root to tip and a seeded jitter, so the result is
// the same on every run.
var doc = app.newDocument(256, 256, {name: 'Fur'});
doc.addLayer('Base').fill('#6b4f3a');
var fur = doc.addLayer('Fur');

var seed = 12345;
function random() {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}

var strokes = [];
for (var i = 0; i < 400; ++i) {
  var x = random() * 256, y = random() * 256;
  var angle = Math.atan2(y - 128, x - 128) + 0.4;  // a swirl around the centre
  var length = 10 + random() * 14;
  var points = [];
  for (var s = 0; s <= 4; ++s) {
    var t = s / 4;
    points.push({
      x: x + Math.cos(angle) * length * t,
      y: y + Math.sin(angle) * length * t,
      pressure: 1 - 0.9 * t
    });
  }
  strokes.push({
    color: random() < 0.5 ? '#c8a27a' : '#3b2a1e',
    size: 3, opacity: 70, softness: 30,
    pen: {pressureSize: true, sizeMinimum: 10},
    points: points
  });
}
fur.drawStrokes(strokes);
velmor.setResult({documentId: doc.id, layerId: fur.id, strokes: strokes.length});
