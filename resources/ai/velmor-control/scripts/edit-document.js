// Editing a document by ids: create it, then find layers again by id, change
// their properties, duplicate one and remove another. Agents would read the
// ids from get_state instead of creating the document here.
var doc = app.newDocument(200, 120, {name: 'Layout'});
var base = doc.addLayer('Base');
base.fill('#f4f1ea');
var card = doc.addLayer('Card');
card.fillRect(20, 20, 80, 60, '#2b6cb0');
var note = doc.addLayer('Note');
note.fillRect(120, 30, 60, 40, '#d53f8c');

// Later in the same script (or in a later call, with ids from get_state):
var again = app.getDocument(doc.id);
var cardLayer = again.getLayer(card.id);
cardLayer.opacity = 80;
cardLayer.moveTo(30, 30);
var shadow = cardLayer.duplicate();
shadow.name = 'Card shadow';
shadow.blendMode = 'multiply';
shadow.opacity = 30;
again.getLayer(note.id).visible = false;

velmor.setResult({
  documentId: again.id,
  layers: again.layers.map(function (l) {
    return {id: l.id, name: l.name, visible: l.visible, opacity: l.opacity, bounds: l.bounds};
  })
});
