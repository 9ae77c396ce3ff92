// Wet-looking paint from glazes: broad, soft, translucent strokes on layers
// set to "multiply", each glaze over the one before. (To smear the colours
// already on a layer, paint with tool: 'mixer' instead, the Mixer Brush.)
var doc = app.newDocument(300, 200, {name: 'Glazes'});
doc.addLayer('Paper').fill('#fffdf6');
var colours = ['#f4a261', '#e76f51', '#2a9d8f', '#264653'];
var layers = [];
for (var i = 0; i < colours.length; ++i) {
  var glaze = doc.addLayer('Glaze ' + (i + 1));
  glaze.blendMode = 'multiply';
  glaze.opacity = 55;
  var points = [];
  for (var x = 20; x <= 280; x += 12) {
    points.push({x: x, y: 50 + i * 35 + Math.sin(x / 35 + i) * 15, pressure: 0.7 + 0.3 * Math.cos(x / 20)});
  }
  glaze.drawStrokes([{color: colours[i], size: 40, softness: 85, opacity: 60, flow: 50, points: points}]);
  layers.push(glaze.id);
}
velmor.setResult({documentId: doc.id, layers: layers});
