// A sheet of brush swatches: one row per setting, so that a preview shows
// what size, softness, opacity, spacing and tip shape do.
var doc = app.newDocument(360, 300, {name: 'Brush swatches'});
doc.addLayer('Paper').fill('#fbfaf7');
var ink = doc.addLayer('Swatches');

function line(y, settings) {
  var points = [];
  for (var x = 20; x <= 340; x += 10) points.push({x: x, y: y + Math.sin(x / 30) * 8});
  var stroke = {color: '#222222', size: 10, points: points};
  for (var key in settings) stroke[key] = settings[key];
  return stroke;
}

ink.drawStrokes([
  line(30, {size: 4}),
  line(70, {size: 16}),
  line(110, {softness: 80, size: 16}),
  line(150, {opacity: 40, size: 16}),
  line(190, {spacing: 1.5, size: 10}),
  line(230, {tipId: 'builtin.square', size: 12, angle: 45, roundness: 40}),
  line(270, {seed: 11, sizeJitter: 0.6, scatter: 0.8, size: 10})
]);
velmor.setResult({documentId: doc.id, layerId: ink.id, rows: 7});
