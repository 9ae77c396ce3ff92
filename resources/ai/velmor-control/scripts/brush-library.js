// A brush library kept in the script: named settings objects merged into
// each stroke. This build has no saved-brush library (velmor.brushes reports
// that it is not available), so a library lives in the agent's own code and
// is passed in with every stroke.
var library = {
  pencil: {size: 2, opacity: 90, softness: 0},
  marker: {size: 12, opacity: 70, softness: 10, tipId: 'builtin.square', angle: 30, roundness: 35},
  airbrush: {size: 40, opacity: 25, softness: 100, flow: 30},
  stipple: {size: 6, spacing: 2.5, seed: 3, scatter: 2, sizeJitter: 0.5}
};

function stroke(brushName, colour, points) {
  var result = {color: colour, points: points};
  var brush = library[brushName];
  for (var key in brush) result[key] = brush[key];
  return result;
}

var doc = app.newDocument(320, 200, {name: 'Library'});
doc.addLayer('Paper').fill('#ffffff');
var ink = doc.addLayer('Ink');
var names = Object.keys(library);
var strokes = names.map(function (name, row) {
  var y = 30 + row * 45;
  return stroke(name, '#1f2937', [{x: 20, y: y}, {x: 160, y: y + 10}, {x: 300, y: y}]);
});
ink.drawStrokes(strokes);
velmor.setResult({documentId: doc.id, brushes: names});
