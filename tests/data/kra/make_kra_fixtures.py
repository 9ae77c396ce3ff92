# Writes layered Krita documents with Krita's own scripting, and Krita's PNG
# of each. Run by make_fixtures.sh through kritarunner; argument: the folder.
import re
import sys
from krita import Krita, InfoObject, Selection

def pixels(w, h, fn):
    out = bytearray()
    for y in range(h):
        for x in range(w):
            out += bytes(fn(x, y))
    return bytes(out)

def paint(doc, parent, name, x, y, w, h, fn, above=None):
    node = doc.createNode(name, "paintlayer")
    parent.addChildNode(node, above)
    node.setPixelData(pixels(w, h, fn), x, y, w, h)
    return node

def save(doc, folder, name):
    doc.setBatchmode(True)
    doc.refreshProjection()
    doc.waitForDone()
    ok = doc.saveAs(folder + "/" + name + ".kra")
    ok2 = doc.exportImage(folder + "/" + name + ".png", InfoObject())
    print(name, ok, ok2, flush=True)
    doc.close()

def tree(folder):
    k = Krita.instance()
    doc = k.createDocument(96, 64, "tree", "RGBA", "U8", "", 72.0)
    root = doc.rootNode()
    for n in root.childNodes():
        root.removeChildNode(n)
    bottom = paint(doc, root, "Bottom", 0, 0, 96, 64, lambda x, y: (x * 2, y * 3, 40, 255))
    spot = paint(doc, root, "Spot", 5, 5, 20, 12, lambda x, y: (0, 0, 250, 200))
    spot.setBlendingMode("multiply")
    spot.setColorLabel(5)
    group = doc.createGroupLayer("Group")
    root.addChildNode(group, None)
    a = paint(doc, group, "Low", 30, 10, 30, 30, lambda x, y: (0, 200, 0, 255))
    b = paint(doc, group, "High", 40, 20, 30, 30, lambda x, y: (200, 0, 200, 160))
    b.setBlendingMode("add")
    clipped = paint(doc, group, "Clipped", 20, 0, 60, 60, lambda x, y: (255, 255, 0, 255))
    clipped.setInheritAlpha(True)
    group.setColorLabel(2)
    clone = doc.createCloneLayer("Copy", spot)
    root.addChildNode(clone, None)
    clone.move(50, 40)
    picture = doc.createFileLayer("Picture", folder + "/tree-picture.png", "None")
    root.addChildNode(picture, None)
    picture.move(70, 2)
    hidden = paint(doc, root, "Hidden", 0, 0, 96, 64, lambda x, y: (255, 255, 255, 255))
    hidden.setVisible(False)
    hidden.setLocked(True)
    save(doc, folder, "tree")

def filters(folder):
    k = Krita.instance()
    doc = k.createDocument(32, 16, "filters", "RGBA", "U8", "", 72.0)
    root = doc.rootNode()
    for n in root.childNodes():
        root.removeChildNode(n)
    paint(doc, root, "Base", 0, 0, 32, 16, lambda x, y: (0, 0, 255, 255) if x < 16 else (255, 0, 0, 255))
    root.addChildNode(doc.createFilterLayer("Blur", k.filter("gaussian blur"), Selection()), None)
    root.addChildNode(doc.createFilterLayer("Invert", k.filter("invert"), Selection()), None)
    save(doc, folder, "filters")

def depth(folder, name, depth_id, layer_bytes, model="RGBA", profile=""):
    k = Krita.instance()
    doc = k.createDocument(32, 16, name, model, depth_id, profile, 72.0)
    root = doc.rootNode()
    for n in root.childNodes():
        root.removeChildNode(n)
    paint(doc, root, "Layer", 0, 0, 32, 16, layer_bytes)
    save(doc, folder, name)

def styles(folder):
    # Krita's own reading of the layer effects of ../psd/effects.psd, put on
    # squares far enough apart that no effect reaches a neighbour; the shadow
    # follows the global light, at 30 degrees.
    k = Krita.instance()
    source = k.openDocument(folder + "/../psd/effects.psd")
    asl = {n.name(): n.layerStyleToAsl() for n in source.rootNode().childNodes()}
    source.close()
    # Krita orders the attributes differently from run to run.
    def set_value(xml, key, value):
        return re.sub(r'<node ([^>]*)key="%s"([^>]*)/>' % key,
                      lambda m: re.sub(r'value="[^"]*"', 'value="%s"' % value, m.group(0)), xml, count=1)
    asl["Drop Shadow"] = set_value(set_value(asl["Drop Shadow"], "uglg", "1"), "lagl", "30")
    doc = k.createDocument(120, 40, "styles", "RGBA", "U8", "", 72.0)
    root = doc.rootNode()
    for n in root.childNodes():
        root.removeChildNode(n)
    for i, name in enumerate(["Drop Shadow", "Stroke", "Color Overlay", "Outer Glow"]):
        node = paint(doc, root, name, 8 + 30 * i, 12, 16, 16, lambda x, y: (0, 0, 255, 255))
        node.setLayerStyleFromAsl(asl[name])
    save(doc, folder, "styles")

def main(args):
    import struct
    folder = args[0] if args else "."
    only = args[1:]
    if only:
        for name in only:
            globals()[name](folder)
        return
    tree(folder)
    sixteen = lambda x, y: struct.pack("<4H", 257 * 8 * x, 4000 * y, 30000, 65535)
    depth(folder, "rgba16", "U16", sixteen, "RGBA", "sRGB-elle-V2-srgbtrc.icc")
    # Krita's own choice for 16 bits: a linear profile.
    depth(folder, "linear16", "U16", sixteen)
    depth(folder, "float", "F32", lambda x, y: struct.pack("<4f", x / 16.0, y / 8.0, 0.25, 1.0))
    depth(folder, "gray", "U8", lambda x, y: (x * 8, 255), "GRAYA")
    depth(folder, "cmyk", "U8", lambda x, y: (x * 8, y * 16, 0, 10, 255), "CMYKA")
    filters(folder)
    styles(folder)
