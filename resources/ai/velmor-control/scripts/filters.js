// Filters on layers: a noisy sky is softened with a Gaussian blur, a
// pattern layer is pixelated and embossed inside a selection, and a photo
// look finishes the picture. references/filters.md lists every filter with
// its parameters; parameters left out keep their defaults.
var doc = app.newDocument(240, 160, {name: 'Filters'});
var sky = doc.addLayer('Sky');
sky.fill('#60a5fa');
sky.applyFilter('velmor.filters.add_noise', {amount: 40, distribution: 'gaussian', monochromatic: true, seed: 7});
sky.applyFilter('velmor.filters.gaussian_blur', {radius: 3});

// The first fillRect of an empty layer sets its bounds and later ones are cut
// to them: paint the whole strip first (240 x 60 at 0, 100), then its tiles.
var tiles = doc.addLayer('Tiles');
tiles.fillRect(0, 100, 240, 60, '#f97316');
for (var x = 20; x < 240; x += 40) {
  tiles.fillRect(x, 100, 20, 60, '#fde68a');
}
// Only inside the selection; the rest of the layer stays as it was.
doc.selection.selectRect(0, 100, 120, 60);
tiles.applyFilter('velmor.filters.pixelate', {block_size: 10});
doc.selection.deselect();
tiles.applyFilter('velmor.filters.emboss', {angle: 135, height: 2, amount: 80});

var sun = doc.addLayer('Sun');
doc.selection.selectEllipse(160, 20, 50, 50);
sun.fill('#facc15');
doc.selection.deselect();
sun.applyFilter('velmor.filters.gaussian_blur', {radius: 2});
sky.applyFilter('velmor.filters.vignette', {strength: 40});

velmor.setResult({documentId: doc.id, layers: doc.layers.map(function (l) { return l.name; })});
