// Painting: a sky gradient from bands, hills from pressure-varying strokes,
// each part on its own layer, all in one script (one undo step).
var doc = app.newDocument(320, 200, {name: 'Landscape'});
var sky = doc.addLayer('Sky');
var bands = ['#1d3b6e', '#2f5d94', '#4b82b8', '#79a9d6', '#a9cbe8', '#d8e7f2'];
// fillRect only paints inside the layer's bounds, and the first fill of an
// empty layer sets them: cover the whole canvas first (the horizon colour),
// then paint the bands over it.
sky.fill(bands[bands.length - 1]);
for (var i = 0; i < bands.length; ++i) {
  sky.fillRect(0, i * 20, doc.width, 20, bands[i]);
}

var hills = doc.addLayer('Hills');
var strokes = [];
for (var row = 0; row < 6; ++row) {
  var points = [];
  for (var x = -10; x <= 330; x += 20) {
    var y = 140 + row * 10 + Math.sin(x / 40 + row) * 12;
    points.push({x: x, y: y, pressure: 0.6 + 0.4 * Math.sin(x / 25)});
  }
  strokes.push({color: row < 3 ? '#3e6b35' : '#2c4f27', size: 28, softness: 40, points: points});
}
hills.drawStrokes(strokes);

var sun = doc.addLayer('Sun');
sun.drawStrokes([{color: '#ffe08a', size: 30, softness: 60, points: [{x: 250, y: 45}, {x: 251, y: 45}]}]);
sun.opacity = 85;
velmor.setResult({documentId: doc.id, layers: doc.layers.map(function (l) { return {id: l.id, name: l.name}; })});
