// Timed strokes: with "timeMs" on every point and "airbrush" on, paint keeps
// building up where the pen lingers, so slow parts of a stroke come out
// denser than fast ones.
var doc = app.newDocument(300, 120, {name: 'Timed'});
doc.addLayer('Paper').fill('#ffffff');
var spray = doc.addLayer('Spray');

var points = [];
var time = 0;
for (var x = 20; x <= 280; x += 5) {
  points.push({x: x, y: 60, pressure: 0.8, timeMs: time});
  // Slow in the middle, fast at both ends; times start at 0 and never go back.
  var slowness = 1 + 8 * Math.exp(-Math.pow((x - 150) / 40, 2));
  time += Math.round(5 * slowness);
}
spray.drawStrokes([{airbrush: true, color: '#7c3aed', size: 30, opacity: 30, flow: 20, softness: 90, points: points}]);
velmor.setResult({documentId: doc.id, layerId: spray.id, durationMs: time});
