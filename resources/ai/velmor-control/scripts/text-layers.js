// Type set by script: every text layer is made and changed through the
// Type tool's inline editor, so it stays editable text. A title runs along
// a curve, a box holds styled runs, a word is replaced everywhere and one
// word becomes a shape layer of its outlines.
var doc = app.newDocument(360, 240, {name: 'Type'});
doc.addFillLayer('Paper', '#fefce8');

// Text on a path: one open contour; pathRange picks a part of it.
var arc = {subpaths: [{closed: false, anchors: [
  {x: 30, y: 100, outX: 110, outY: 10}, {x: 330, y: 100, inX: 250, inY: 10}]}]};
var title = doc.addTextLayer('OPEN HOUSE', {path: arc, font: 'Liberation Sans', size: 34, bold: true,
                                            color: '#b91c1c'});

// Box text of styled runs; keys left out take the first run's format.
var box = doc.addTextLayer([{text: 'Saturday ', bold: true, color: '#1e3a8a'},
                            {text: 'from ten till late', italic: true}],
                           {box: {width: 220, height: 70}, x: 70, y: 130, font: 'Liberation Serif', size: 20,
                            align: 'center'});

// Replace in every text layer that may be edited (locked ones are counted apart).
var found = doc.findText('late', {wholeWords: true});
var replaced = doc.replaceText('late', 'six', {wholeWords: true});

// A point text layer turned into a shape layer of its glyph outlines; (x, y)
// is the top left of its line, which is 32 pixels high.
var badge = doc.addTextLayer('NEW', {x: 20, y: 204, font: 'Liberation Sans', size: 26, color: '#15803d'});
badge.convertToShape();

velmor.setResult({documentId: doc.id, title: title.text, box: box.text, found: found, replaced: replaced});
