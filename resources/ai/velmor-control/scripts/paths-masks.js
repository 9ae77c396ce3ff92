// Paths, selections and masks. A saved elliptical path becomes a feathered
// selection whose inverse masks a dark layer, so that only the corners
// darken; the selection's outline is traced back into a path and inked with
// a seeded brush; a badge shows only inside its vector mask, and a path's
// area is filled with a gradient.
var doc = app.newDocument(240, 160, {name: 'Vignette'});
var photo = doc.addLayer('Photo');
photo.fill('#e9c46a');
photo.fillRect(0, 100, 240, 60, '#2a9d8f');

// The ellipse (20, 10, 200 x 140) as four smooth anchors with handles.
var k = 0.5523, cx = 120, cy = 80, rx = 100, ry = 70;
var edge = doc.addPath('Vignette edge', {subpaths: [{anchors: [
  {x: cx + rx, y: cy, inX: cx + rx, inY: cy - k * ry, outX: cx + rx, outY: cy + k * ry, smooth: true},
  {x: cx, y: cy + ry, inX: cx + k * rx, inY: cy + ry, outX: cx - k * rx, outY: cy + ry, smooth: true},
  {x: cx - rx, y: cy, inX: cx - rx, inY: cy + k * ry, outX: cx - rx, outY: cy - k * ry, smooth: true},
  {x: cx, y: cy - ry, inX: cx - k * rx, inY: cy - ry, outX: cx + k * rx, outY: cy - ry, smooth: true}]}]});
doc.clippingPath = edge;

var vignette = doc.addLayer('Vignette');
vignette.fill('#000000');
vignette.opacity = 60;
doc.selection.fromPath(edge.getPath(), {feather: 12});
vignette.setLayerMask({fromSelection: true, invert: true});

// The selection's outline, fitted within a pixel, back as a path.
var traced = doc.selection.toPath({tolerance: 1});
doc.selection.deselect();

var scene = doc.groupLayers([photo, vignette], 'Scene');

// A badge that shows only inside its vector mask: a diamond drawn on the
// left and moved to the right.
var badge = doc.addLayer('Badge');
badge.fill('#e76f51');
badge.setVectorMask({path: {subpaths: [{anchors: [
  {x: 40, y: 30}, {x: 60, y: 50}, {x: 40, y: 70}, {x: 20, y: 50}]}]}});
badge.transformVectorMask([1, 0, 0, 1, 150, 0]);

// Paths paint pixels: a gradient triangle and the traced outline in ink.
var ink = doc.addLayer('Ink');
ink.fillPath({subpaths: [{anchors: [{x: 30, y: 120}, {x: 70, y: 120}, {x: 50, y: 90}]}]},
             {paint: {type: 'gradient', gradient: {type: 'linear', angle: 90,
              colorStops: [{position: 0, color: '#264653'}, {position: 1, color: '#f4a261'}]}}});
ink.strokePath(traced, {color: '#264653', size: 3, seed: 7});

var mask = vignette.getLayerMask();
velmor.setResult({documentId: doc.id, scene: scene.id, vignette: vignette.id, badge: badge.id, ink: ink.id,
                  path: edge.id, tracedSubpaths: traced.subpaths.length,
                  vectorMask: badge.getVectorMask().path.subpaths[0].anchors[0],
                  mask: {x: mask.x, y: mask.y, width: mask.width, height: mask.height}});
