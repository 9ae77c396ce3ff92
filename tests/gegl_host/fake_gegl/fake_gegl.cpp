// A stand-in for the GEGL library, loaded by velmor-gegl-host in the tests
// that need what Debian's GEGL cannot show: a missing function, an empty or
// odd catalogue, every property kind, and what start-up did before
// gegl_init. It links nothing but the C library; its GParamSpec
// structures are built by hand in GLib's published layouts.
//
// "fake:probe" describes the start-up it saw in its description:
// threads, swap (at init, and as set on the configuration), cache folder,
// licence, locales, catalogue folder and codeset. With
// FAKE_GEGL_EMPTY set it lists no operations; with FAKE_GEGL_CRASH set
// gegl_init crashes ("memory": as GLib does when an allocation fails,
// "exit": ends the process with code 7 and writes nothing); with
// FAKE_GEGL_TRANSLATE set
// its dgettext wraps texts of the "gegl-0.4" domain in brackets.

#include <gegl.h>
#include <gegl-paramspecs.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The seen_ strings hold what the host did, for the "fake:probe" description. Their starting
// values stand for a step that did not happen.
std::string seen_threads = "unset";
std::string seen_swap = "unset";
// "never" means g_object_set was not called for swap; "none" means it was called with a null
// folder.
std::string seen_swap_set = "never";
std::string seen_cache = "unset";
std::string seen_license = "none";
std::string seen_catalogue = "none";
std::string seen_codeset = "none";
bool initialised = false;
// Lives at file level because gegl_operation_get_key hands out its c_str(). The pointer stays
// valid until the probe's description is asked for again.
std::string probe_description;
// The tokens exist for their addresses, which serve as opaque handles; their values are not read.
int graph_token = 0;
// One node per listed operation, so that pads can differ.
int node_tokens[4] = {};
int config_token = 0;

// Fake type ids beside GLib's fundamental ones.
enum : GType {
    // The first eleven ids must stay consecutive and in the order of class_of, since spec_class
    // turns an id into an index by subtraction.
    type_param_boolean = 1000, type_param_int, type_gegl_param_int, type_param_uint, type_gegl_param_seed,
    type_param_float, type_param_double, type_gegl_param_double, type_param_enum, type_param_string,
    type_param_flags, type_fake_enum, type_fake_flags,
};

// An id outside this list gives null, and g_type_name passes that on to the host.
const char* fake_type_name(GType type) {
    switch (type) {
    case type_param_boolean: return "GParamBoolean";
    case type_param_int: return "GParamInt";
    case type_gegl_param_int: return "GeglParamInt";
    case type_param_uint: return "GParamUInt";
    case type_gegl_param_seed: return "GeglParamSeed";
    case type_param_float: return "GParamFloat";
    case type_param_double: return "GParamDouble";
    case type_gegl_param_double: return "GeglParamDouble";
    case type_param_enum: return "GParamEnum";
    case type_param_string: return "GParamString";
    case type_param_flags: return "GParamFlags";
    case type_fake_enum: return "FakeShape";
    case type_fake_flags: return "FakeFlags";
    case G_TYPE_BOOLEAN: return "gboolean";
    case G_TYPE_INT: return "gint";
    case G_TYPE_UINT: return "guint";
    case G_TYPE_FLOAT: return "gfloat";
    case G_TYPE_DOUBLE: return "gdouble";
    case G_TYPE_STRING: return "gchararray";
    default: return nullptr;
    }
}

// One class per parameter type, each holding nothing but its type id, which is what GLib's type
// macros read through an instance. A new type must be inserted at the same place here and in the
// enum.
GTypeClass class_of[] = {
    {type_param_boolean}, {type_param_int}, {type_gegl_param_int}, {type_param_uint}, {type_gegl_param_seed},
    {type_param_float}, {type_param_double}, {type_gegl_param_double}, {type_param_enum}, {type_param_string},
    {type_param_flags},
};

// type_param_uint is 1003, so it selects element 3. Valid for type_param_boolean up to
// type_param_flags; the two fake value types have no element here.
GTypeClass* spec_class(GType type) {
    return &class_of[type - type_param_boolean];
}

// Fills the part common to the parameter types. The strings are stored as pointers and not copied,
// so they must outlive the table; the callers pass literals.
void head(GParamSpec& param, GType spec_type, const char* name, GType value_type, const char* nick,
          const char* blurb) {
    param.g_type_instance.g_class = spec_class(spec_type);
    param.name = name;
    param.value_type = value_type;
    param._nick = const_cast<char*>(nick);
    param._blurb = const_cast<char*>(blurb);
}

// The closing entry with null names ends the list for code that walks it without a count.
GEnumValue shape_values[] = {{0, "Square shape", "square"}, {1, "Round shape", "round"}, {0, nullptr, nullptr}};
// Smallest value 0, largest 1 and two values, not counting the closing entry.
GEnumClass shape_class = {{type_fake_enum}, 0, 1, 2, shape_values};

// The slots of list and defaults correspond by index, from 0 for amount to 11 for options. list
// points into the object itself, so a copy of the table would still refer to the original.
struct ParamTable {
    GParamSpecFloat amount{};
    GParamSpecInt plain_int{};
    GeglParamSpecInt gegl_int{};
    GParamSpecUInt plain_uint{};
    GeglParamSpecSeed seed{};
    GeglParamSpecDouble gegl_double{};
    GParamSpecDouble plain_double{};
    GParamSpecBoolean flag{};
    GParamSpecEnum shape{};
    GParamSpecEnum classless{};
    GParamSpecString text{};
    GParamSpecFlags options{};
    GParamSpec* list[12]{};
    GValue defaults[12]{};

    ParamTable() {
        head(amount.parent_instance, type_param_float, "amount", G_TYPE_FLOAT, "Amount", "How much");
        amount.minimum = 0.0F;
        amount.maximum = 1.0F;
        head(plain_int.parent_instance, type_param_int, "count", G_TYPE_INT, "Count", "");
        plain_int.minimum = -5;
        plain_int.maximum = 5;
        // GEGL's own types wrap the GLib structure once more, hence the two parent steps to reach
        // the common part.
        head(gegl_int.parent_instance.parent_instance, type_gegl_param_int, "radius", G_TYPE_INT, "Radius", "R");
        gegl_int.parent_instance.minimum = 0;
        gegl_int.parent_instance.maximum = 100;
        // The range suggested for a control, 1 to 20, lies inside the permitted range of 0 to 100,
        // so a host that mixes up the two is noticed.
        gegl_int.ui_minimum = 1;
        gegl_int.ui_maximum = 20;
        head(plain_uint.parent_instance, type_param_uint, "steps", G_TYPE_UINT, "Steps", "");
        plain_uint.minimum = 0;
        // Above 2147483647, the largest signed 32-bit value, as is the default of 3000000000
        // below. Reading either as a signed int would give a negative number.
        plain_uint.maximum = 4000000000U;
        head(seed.parent_instance.parent_instance, type_gegl_param_seed, "seed", G_TYPE_UINT, "Seed", "");
        seed.parent_instance.minimum = 0;
        seed.parent_instance.maximum = 4294967295U;
        seed.ui_minimum = 0;
        seed.ui_maximum = 1000;
        head(gegl_double.parent_instance.parent_instance, type_gegl_param_double, "scale", G_TYPE_DOUBLE, "Scale", "");
        gegl_double.parent_instance.minimum = -1.5;
        // Far beyond the range of a float, so it survives only if it is kept as a double.
        gegl_double.parent_instance.maximum = 1e300;
        gegl_double.ui_minimum = 0.25;
        gegl_double.ui_maximum = 8;
        gegl_double.ui_digits = 3;
        head(plain_double.parent_instance, type_param_double, "angle", G_TYPE_DOUBLE, "Angle", "");
        plain_double.minimum = -180;
        plain_double.maximum = 180;
        head(flag.parent_instance, type_param_boolean, "enabled", G_TYPE_BOOLEAN, "Enabled", "");
        head(shape.parent_instance, type_param_enum, "shape", type_fake_enum, "Shape", "");
        shape.enum_class = &shape_class;
        // Its enum_class stays null from the member's initialiser, which covers an enum whose
        // values cannot be listed.
        head(classless.parent_instance, type_param_enum, "mode", type_fake_enum, "Mode", "");
        // Covers a missing nick and a line break inside the blurb.
        head(text.parent_instance, type_param_string, "note", G_TYPE_STRING, nullptr, "First line\nsecond line");
        head(options.parent_instance, type_param_flags, "options", type_fake_flags, "Options", "");

        // This order decides which default belongs to which parameter. The array must have exactly
        // as many elements as list, because its whole size is copied.
        GParamSpec* all[] = {&amount.parent_instance, &plain_int.parent_instance,
                             &gegl_int.parent_instance.parent_instance, &plain_uint.parent_instance,
                             &seed.parent_instance.parent_instance, &gegl_double.parent_instance.parent_instance,
                             &plain_double.parent_instance, &flag.parent_instance, &shape.parent_instance,
                             &classless.parent_instance, &text.parent_instance, &options.parent_instance};
        std::memcpy(list, all, sizeof all);
        // 0.1 has no exact binary form; widened to double, this float is about 0.100000001, which
        // shows in the output if too many digits are printed.
        defaults[0].data[0].v_float = 0.1F;
        defaults[1].data[0].v_int = -3;
        defaults[2].data[0].v_int = 7;
        defaults[3].data[0].v_uint = 3000000000U;
        defaults[4].data[0].v_uint = 42;
        defaults[5].data[0].v_double = 0.5;
        defaults[6].data[0].v_double = -90;
        // Booleans are kept in v_int, where g_value_get_boolean reads them.
        defaults[7].data[0].v_int = 1;
        // Selects "round" from shape_values.
        defaults[8].data[0].v_int = 1;
        defaults[9].data[0].v_int = 0;
        defaults[10].data[0].v_pointer = nullptr;
    }
};

// Built on first use and kept at one address. g_param_spec_get_default_value depends on that, as
// it recognises parameters by pointer.
ParamTable& param_table() {
    static ParamTable instance;
    return instance;
}

// The position of a name is also the index of its node token, and gegl_node_has_pad decides by
// that index. Reordering the names changes the pads they report.
const char* const operation_names[] = {"fake:broken", "fake:probe", "fake:text", "fake:kinds"};

// Allocates with malloc because the host returns such arrays through g_free, which calls free
// here. One slot more than count holds a closing null, so T has to be a pointer type: 12
// properties take 13 slots.
template <typename T>
T* copy_array(const T* items, guint count) {
    auto* copy = static_cast<T*>(std::malloc(sizeof(T) * (count + 1)));
    std::memcpy(copy, items, sizeof(T) * count);
    copy[count] = nullptr;
    return copy;
}

const char* locale_name(int category) {
    // A null locale makes setlocale report the current setting without changing it.
    const char* name = std::setlocale(category, nullptr);
    return name != nullptr ? name : "null";
}

}  // namespace

extern "C" {

// The crash switch is checked before anything is recorded. The environment is copied at this
// moment, so a variable the host sets later does not appear in the description.
void gegl_init(gint*, gchar***) {
    // As GLib ends a process whose allocation failed, or a plain crash.
    if (const char* crash = std::getenv("FAKE_GEGL_CRASH"); crash != nullptr) {
        if (std::strcmp(crash, "memory") == 0) {
            std::fputs("\n(velmor-gegl-host:1): GLib-ERROR **: 00:00:00.000: ../../../glib/gmem.c:136: failed to "
                       "allocate 262176 bytes\n",
                       stderr);
            // The message has to be out before the signal, whose default action ends the process
            // without flushing streams.
            std::fflush(stderr);
            std::raise(SIGTRAP);
        }
        if (std::strcmp(crash, "exit") == 0) {
            // Ends the process at once, skipping exit handlers and the flushing of open streams.
            std::_Exit(7);
        }
        // Reached for other values of FAKE_GEGL_CRASH, an empty one included.
        std::raise(SIGSEGV);
    }
    initialised = true;
    const char* threads = std::getenv("GEGL_THREADS");
    seen_threads = threads != nullptr ? threads : "unset";
    const char* swap = std::getenv("GEGL_SWAP");
    seen_swap = swap != nullptr ? swap : "unset";
    const char* cache = std::getenv("XDG_CACHE_HOME");
    seen_cache = cache != nullptr ? cache : "unset";
}

// GEGL's header declares this one without C linkage, so it is named here.
void fake_gegl_get_version(int* major, int* minor, int* micro) __asm__("gegl_get_version");
// The asm label on the declaration sets the exported symbol, so the host finds it as
// gegl_get_version whatever the C++ name is.
void fake_gegl_get_version(int* major, int* minor, int* micro) {
    *major = 9;
    *minor = 8;
    *micro = 7;
}

// g_object_set compares against this address to tell the configuration from other objects.
GeglConfig* gegl_config(void) {
    return reinterpret_cast<GeglConfig*>(&config_token);
}

// Handles one name and value per call: what follows the first pair is not looked at, so a setting
// passed second in the same call goes unrecorded. Other objects and names are ignored without
// reading their values.
void g_object_set(gpointer object, const gchar* name, ...) {
    va_list values;
    va_start(values, name);
    if (object == &config_token && std::strcmp(name, "application-license") == 0) {
        seen_license = va_arg(values, const char*);
        seen_license += initialised ? " after init" : " before init";
    } else if (object == &config_token && std::strcmp(name, "swap") == 0) {
        const char* folder = va_arg(values, const char*);
        seen_swap_set = folder != nullptr ? folder : "none";
        // The suffix records the order of calls: a folder "/tmp/s" set after gegl_init is kept as
        // "/tmp/s after init".
        seen_swap_set += initialised ? " after init" : " before init";
    }
    va_end(values);
}

gchar** gegl_list_operations(guint* count) {
    *count = std::getenv("FAKE_GEGL_EMPTY") != nullptr ? 0 : 4;
    // The array is allocated and filled even when the count is 0, so the caller has to go by the
    // count and still free the array.
    return const_cast<gchar**>(copy_array(operation_names, 4));
}

GParamSpec** gegl_operation_list_properties(const gchar* operation, guint* count) {
    *count = std::strcmp(operation, "fake:kinds") == 0 ? 12 : 0;
    // For the other operations count is 0 and the result is an array holding just the closing
    // null, which also needs freeing.
    return copy_array(param_table().list, *count);
}

// Results are literals or the probe's buffer and must not be freed by the caller. Null means the
// key is absent; "fake:broken" has no keys and falls through to the last return.
const gchar* gegl_operation_get_key(const gchar* operation, const gchar* key) {
    const std::string name = operation;
    const std::string wanted = key;
    if (name == "fake:probe") {
        if (wanted == "title") {
            return "Probe";
        }
        if (wanted == "description") {
            // Joins what was recorded earlier with the locales in force right now, so the locale
            // part depends on when the description is requested.
            probe_description = "threads=" + seen_threads + ";swap=" + seen_swap + ";swap-set=" + seen_swap_set +
                                ";cache=" + seen_cache +
                                ";license=" + seen_license +
                                ";messages=" + locale_name(LC_MESSAGES) + ";numeric=" + locale_name(LC_NUMERIC) +
                                ";catalogue=" + seen_catalogue + ";codeset=" + seen_codeset;
            return probe_description.c_str();
        }
        return wanted == "categories" ? "programming" : nullptr;
    }
    if (name == "fake:text") {
        if (wanted == "description") {
            // Quotes, a backslash, control characters, a UTF-8 letter and a DEL in one text, to
            // exercise the escaping in whatever output the host writes.
            return "Line one\nLine \"two\"\x01\x08\x0c\t\r \\ caf\xc3\xa9\x7f";
        }
        if (wanted == "categories") {
            return "blur:fake";
        }
        return wanted == "license" ? "GPL3" : nullptr;
    }
    if (name == "fake:kinds") {
        if (wanted == "title") {
            return "Kinds";
        }
        // An empty description is a present key with no text, unlike the null returned for other
        // keys.
        return wanted == "description" ? "" : nullptr;
    }
    return nullptr;
}

const gchar* gegl_param_spec_get_property_key(GParamSpec* param, const gchar* key) {
    const std::string name = param->name;
    const std::string wanted = key;
    if (name == "radius") {
        return wanted == "unit" ? "pixel-distance" : wanted == "axis" ? "x" : wanted == "role" ? "output-extent" : nullptr;
    }
    if (name == "amount" && wanted == "unit") {
        // A unit that exists but is empty, to be told apart from a parameter with no unit.
        return "";
    }
    if (name == "angle" && wanted == "role") {
        return "direction";
    }
    return nullptr;
}

GeglNode* gegl_node_new(void) {
    return reinterpret_cast<GeglNode*>(&graph_token);
}

GeglNode* gegl_node_new_child(GeglNode*, const gchar* first, ...) {
    va_list values;
    va_start(values, first);
    // Takes the first value as the operation's name without checking what first says, so the host
    // must pass the operation before other properties.
    const char* operation = va_arg(values, const char*);
    va_end(values);
    // Starts at 1 to leave out "fake:broken", which is listed like the others but fails here.
    for (int i = 1; i < 4; ++i) {
        if (std::strcmp(operation, operation_names[i]) == 0) {
            return reinterpret_cast<GeglNode*>(&node_tokens[i]);
        }
    }
    return nullptr;  // "fake:broken" cannot be made
}

void gegl_node_link(GeglNode*, GeglNode*) {}
void gegl_node_set(GeglNode*, const gchar*, ...) {}

// The probe has an output pad, the text operation input and output, the
// kinds operation all three.
gboolean gegl_node_has_pad(GeglNode* node, const gchar* pad) {
    // Distance from the start of node_tokens, which equals the position in operation_names. It is
    // meaningful only for nodes from gegl_node_new_child, not for the graph node.
    const auto index = reinterpret_cast<int*>(node) - node_tokens;
    if (std::strcmp(pad, "output") == 0) {
        return TRUE;
    }
    // Index 2 is the text operation and 3 the kinds operation. A pad that is neither input nor
    // output is granted to index 3 alone, whatever its name.
    return std::strcmp(pad, "input") == 0 ? index >= 2 : index == 3;
}

#ifndef FAKE_GEGL_WITHOUT_BLIT
// Building with FAKE_GEGL_WITHOUT_BLIT drops this symbol, which produces the library with a
// missing function.
void gegl_node_blit(GeglNode*, gdouble, const GeglRectangle*, const Babl*, gpointer, gint, GeglBlitFlags) {}
#endif

// The buffer, colour and format functions exist so that their symbols can be found. They do no
// work, and those that return a pointer return null.
GeglBuffer* gegl_buffer_new(const GeglRectangle*, const Babl*) { return nullptr; }
void gegl_buffer_set(GeglBuffer*, const GeglRectangle*, gint, const Babl*, const void*, gint) {}
GeglColor* gegl_color_new(const gchar*) { return nullptr; }
void gegl_color_set_pixel(GeglColor*, const Babl*, const void*) {}
void gegl_color_get_pixel(GeglColor*, const Babl*, void*) {}
GeglColor* gegl_param_spec_color_get_default(GParamSpec*) { return nullptr; }
const Babl* babl_format(const char*) { return nullptr; }
void g_object_unref(gpointer) {}
// Must stay the counterpart of the malloc in copy_array.
void g_free(gpointer memory) { std::free(memory); }

const gchar* g_type_name(GType type) {
    return fake_type_name(type);
}

// Reduces the two fake value types to GLib's enum and flags types. Other ids come back unchanged,
// which is right for the built-in value types as they are fundamental already.
GType g_type_fundamental(GType type) {
    if (type == type_fake_enum) {
        return G_TYPE_ENUM;
    }
    return type == type_fake_flags ? G_TYPE_FLAGS : type;
}

// Finds the parameter by address, so it works only for the pointers given out by
// gegl_operation_list_properties. The result points into the table and is not the caller's to
// free.
const GValue* g_param_spec_get_default_value(GParamSpec* param) {
    for (int i = 0; i < 12; ++i) {
        if (param_table().list[i] == param) {
            return &param_table().defaults[i];
        }
    }
    return nullptr;
}

// The getters read the stored member without checking a type, so the host must choose the getter
// that fits the parameter.
gboolean g_value_get_boolean(const GValue* value) { return value->data[0].v_int; }
gint g_value_get_int(const GValue* value) { return value->data[0].v_int; }
guint g_value_get_uint(const GValue* value) { return value->data[0].v_uint; }
gint g_value_get_enum(const GValue* value) { return value->data[0].v_int; }
gfloat g_value_get_float(const GValue* value) { return value->data[0].v_float; }
gdouble g_value_get_double(const GValue* value) { return value->data[0].v_double; }
const gchar* g_value_get_string(const GValue* value) { return static_cast<const gchar*>(value->data[0].v_pointer); }
// Denies every operation, including those gegl_list_operations returns.
gboolean gegl_has_operation(const gchar*) { return FALSE; }

// Without the switch, or for another domain, the text itself comes back. A translated text, such
// as "[Blur]" for "Blur", sits in one static string that the next translation overwrites, so the
// caller must copy it before asking again.
char* libintl_dgettext(const char* domain, const char* text) {
    static std::string translated;
    if (std::getenv("FAKE_GEGL_TRANSLATE") == nullptr || std::strcmp(domain, "gegl-0.4") != 0) {
        return const_cast<char*>(text);
    }
    translated = std::string("[") + text + "]";
    return translated.data();
}

// Keeps the domain and folder of the latest call, joined by a space, for the probe to report. The
// folder is returned as given, which stands for success in gettext's convention.
char* libintl_bindtextdomain(const char* domain, const char* folder) {
    seen_catalogue = std::string(domain) + " " + folder;
    return const_cast<char*>(folder);
}

char* libintl_bind_textdomain_codeset(const char* domain, const char* codeset) {
    // Recorded like the folder above, so a test can see which codeset was requested and for which
    // domain.
    seen_codeset = std::string(domain) + " " + codeset;
    return const_cast<char*>(codeset);
}

}  // extern "C"
