// Saved brushes: resolve a brush from a built-in preset, save it as a preset
// of your own, paint with it by its id, preview it, and remove it again.
// The preview needs args.folder (execute_script's "args"), a folder to write
// into; without one it is skipped.
var doc = app.newDocument(240, 120, {name: 'Brushes'});
doc.addLayer('Paper').fill('#ffffff');
var ink = doc.addLayer('Ink');

var resolved = velmor.brushes.resolve({presetId: 'ink', size: 10});
var saved = velmor.brushes.savePreset('Thick ink', resolved.settings, {folder: 'Examples'});
var listed = velmor.brushes.listPresets().map(function (preset) { return preset.name; });

ink.drawStrokes([{presetId: saved.id, color: '#1f3a5f', points: [
  {x: 20, y: 60, pressure: 0.3}, {x: 120, y: 40, pressure: 1}, {x: 220, y: 70, pressure: 0.5}]}]);

var preview = null;
if (velmor.args.folder) {
  preview = velmor.brushes.renderPreview(velmor.args.folder + '/brush-preview.png', {presetId: saved.id});
}
velmor.brushes.removePreset(saved.id);
velmor.setResult({
  documentId: doc.id,
  layerId: ink.id,
  presets: listed,
  preview: preview,
  opacity: resolved.settings.opacity
});
