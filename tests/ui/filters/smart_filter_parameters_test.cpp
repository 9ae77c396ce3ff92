// Stored settings of schema- and table-described smart filters turned into
// invocation parameters and back, including values from files that are not
// finite, huge or negative.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/model/smart_filter_stack.h"
#include "ui/filters/smart_filter_parameters.h"
#include "ui/panels/layer_sub_rows_p.h"

namespace velmor::ui {
namespace {

// The kind must be one that a schema describes, since the entry found is handed back as a
// reference. The tests use zigzag, wave and solarize here, while offset, maximum, custom and
// fragment go through table().
const SmartFilterSchema& schema(SmartFilterKind kind) {
    const SmartFilterSchema* found = find_smart_filter_schema(kind);
    EXPECT_NE(found, nullptr);
    return *found;
}

const SmartFilterTableRow& table(SmartFilterKind kind) {
    const SmartFilterTableRow* found = smart_filter_table_row(kind);
    EXPECT_NE(found, nullptr);
    return *found;
}

// Turns a script key into a position, because the values of a table filter are stored in the same
// order as layout.fields. Tests that index through it keep working when fields are reordered.
std::size_t field(const SmartFilterTableRow& layout, const char* key) {
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        // A field may have no script key, so null is tested before a std::string is built from it.
        // The conversion also makes the comparison go by text rather than by pointer.
        if (layout.fields[i].script_key != nullptr && std::string(layout.fields[i].script_key) == key) {
            return i;
        }
    }
    // An unknown key marks the test as failed and the run goes on with index 0, so later
    // mismatches in the same test may only follow from this one.
    ADD_FAILURE() << key;
    return 0;
}

TEST(SmartFilterSchemaParameters, WritesVisibleFieldsAndReadsThemBackClamped) {
    const SmartFilterSchema& zigzag = schema(SmartFilterKind::zigzag);
    FilterInvocation invocation;
    // Options are held as an index but written as their key: the default style leaves as the text
    // pond_ripples, while amount leaves as a 64-bit integer.
    put_schema_invocation_parameters(invocation, zigzag, default_schema_settings(zigzag));
    EXPECT_EQ(std::get<std::int64_t>(invocation.parameters.at("amount")), 10);
    EXPECT_EQ(std::get<std::string>(invocation.parameters.at("style")), "pond_ripples");

    // The amount is limited to -100..100, so 5000 is read as 100. The key around_center is option
    // 0 and differs from the default style, which shows that the style was really taken from the
    // invocation.
    invocation.parameters["amount"] = std::int64_t{5000};
    invocation.parameters["style"] = std::string("around_center");
    SchemaSmartFilter read = schema_settings_from_invocation(invocation, zigzag, default_schema_settings(zigzag));
    EXPECT_EQ(read.values[0], 100);
    EXPECT_EQ(read.values[2], 0);
    invocation.parameters["amount"] = std::int64_t{-5000};
    invocation.parameters["style"] = std::string("Around Center");  // a label, not a key
    // The fallback is now the previous result instead of the defaults. An unmatched style keeps
    // index 0 from that result; falling back to the defaults would bring pond_ripples back.
    read = schema_settings_from_invocation(invocation, zigzag, read);
    EXPECT_EQ(read.values[0], -100);
    EXPECT_EQ(read.values[2], 0);
    // A real under an integer field is not taken.
    invocation.parameters["amount"] = 12.0;
    // The stored -100 stays. A conversion of the real would have given 12, which lies inside the
    // range and so would show up here.
    EXPECT_EQ(schema_settings_from_invocation(invocation, zigzag, read).values[0], -100);
}

TEST(SmartFilterSchemaParameters, ShortValuesHiddenFieldsAndEmptySchemas) {
    const SmartFilterSchema& wave = schema(SmartFilterKind::wave);
    SchemaSmartFilter stored = default_schema_settings(wave);
    // 777 marks the stored seed so that the two directions can be told apart: writing must leave
    // the seed out, and reading must ignore the 5 supplied below and keep 777.
    stored.values.back() = 777;  // the hidden seed
    FilterInvocation invocation;
    put_schema_invocation_parameters(invocation, wave, stored);
    EXPECT_EQ(invocation.parameters.count("seed"), 0U);
    invocation.parameters["seed"] = std::int64_t{5};
    EXPECT_EQ(schema_settings_from_invocation(invocation, wave, stored).values.back(), 777);

    // Without its last value the list is one shorter than the schema. Writing still uses the
    // values that are there, so generators at index 1 comes out as 42. Reading takes the list as a
    // whole and gives up the 42 as well.
    SchemaSmartFilter short_values = default_schema_settings(wave);
    short_values.values.pop_back();
    short_values.values[1] = 42;
    FilterInvocation written;
    put_schema_invocation_parameters(written, wave, short_values);
    EXPECT_EQ(std::get<std::int64_t>(written.parameters.at("generators")), 42);
    // The wrong count restarts from the defaults.
    EXPECT_EQ(schema_settings_from_invocation({}, wave, short_values).values, default_schema_settings(wave).values);

    // An out-of-range option index writes nothing.
    SchemaSmartFilter bad_index = default_schema_settings(wave);
    // Index 9 lies past the options of the first field, so there is no key to write. The parameter
    // is left out altogether instead of being replaced by some other option.
    bad_index.values[0] = 9;
    FilterInvocation no_type;
    put_schema_invocation_parameters(no_type, wave, bad_index);
    EXPECT_EQ(no_type.parameters.count("type"), 0U);

    // A schema without fields gives no parameters and reads back as an empty list, so zero values
    // count as a complete set here.
    const SmartFilterSchema& solarize = schema(SmartFilterKind::solarize);
    FilterInvocation none;
    put_schema_invocation_parameters(none, solarize, default_schema_settings(solarize));
    EXPECT_TRUE(none.parameters.empty());
    EXPECT_EQ(schema_settings_from_invocation(none, solarize, default_schema_settings(solarize)).values.size(), 0U);
}

TEST(SmartFilterInvocationReaders, FallBackOnOtherAlternatives) {
    FilterInvocation invocation;
    // 2^40 does not fit in 32 bits and its low 32 bits are all zero. The limit must therefore be
    // applied before narrowing: narrowing first would give 0, not the expected 5.
    invocation.parameters["n"] = std::int64_t{1} << 40;
    invocation.parameters["r"] = 3.5;
    invocation.parameters["b"] = true;
    invocation.parameters["nan"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(smart_filter_integer_from_invocation(invocation, "n", 7, -5, 5), 5);
    // The fallback is returned as it is: 7 comes back although the range ends at 5. Only a value
    // found in the invocation is limited, so callers must pass a fallback they can accept.
    EXPECT_EQ(smart_filter_integer_from_invocation(invocation, "r", 7, -5, 5), 7);
    EXPECT_EQ(smart_filter_integer_from_invocation(invocation, "missing", 7, -5, 5), 7);
    EXPECT_TRUE(smart_filter_boolean_from_invocation(invocation, "b", false));
    // An integer is not read as a boolean, so the fallback decides. In the line above, the
    // fallback is the opposite of the stored value, which proves that a real boolean is used.
    EXPECT_TRUE(smart_filter_boolean_from_invocation(invocation, "n", true));
    EXPECT_EQ(filter_number(invocation, "nan", 2.0), 2.0);
    // Numbers are more lenient than integers: a whole number under the key is converted to double.
    // 2^40 is a power of two, so the conversion is exact and can be compared with equality.
    EXPECT_EQ(filter_number(invocation, "n", 2.0), static_cast<double>(std::int64_t{1} << 40));
}

// One conversion: the parameter given under a key and the value expected in the settings. The type
// counts too, with std::int32_t for whole-number fields, double for real ones and the option key
// as text for choices.
struct TableCase {
    SmartFilterKind kind;
    const char* key;
    FilterParameterValue given;
    SmartFilterTableValue stored;
};

TEST(TableSmartFilterParameters, RoundsAndClampsEachFieldKind) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3. Limits come before the
    // conversion to an integer, as -1e300 fits no integer type. Real fields keep their fraction,
    // as 7.4 shows, and also accept whole numbers: -9 is taken and then raised to the minimum of
    // 0.1.
    const TableCase cases[] = {
        {SmartFilterKind::crystallize, "cell_size", 2.5, std::int32_t{3}},
        {SmartFilterKind::offset, "horizontal", -2.5, std::int32_t{-3}},
        {SmartFilterKind::offset, "horizontal", 1e9, std::int32_t{300000}},
        {SmartFilterKind::offset, "horizontal", -1e300, std::int32_t{-300000}},
        {SmartFilterKind::maximum, "radius", 7.4, 7.4},
        {SmartFilterKind::maximum, "radius", 5000.0, 1000.0},
        {SmartFilterKind::maximum, "radius", std::int64_t{-9}, 0.1},
        {SmartFilterKind::offset, "undefined_areas", std::string("wrap"), std::string("wrap")},
    };
    for (const TableCase& c : cases) {
        const SmartFilterTableRow& layout = table(c.kind);
        FilterInvocation invocation;
        invocation.parameters[c.key] = c.given;
        const TableSmartFilter read =
            table_smart_filter_from_invocation(layout, invocation, default_table_smart_filter(layout));
        EXPECT_EQ(read.values[field(layout, c.key)], c.stored) << c.key;
    }
    // NaN, a label instead of a key, and another alternative leave the stored value.
    const SmartFilterTableRow& offset = table(SmartFilterKind::offset);
    TableSmartFilter stored = default_table_smart_filter(offset);
    // Both values are set by hand so that a silent return to some other value would be noticed.
    stored.values[field(offset, "horizontal")] = std::int32_t{10};
    stored.values[field(offset, "undefined_areas")] = std::string("wrap");
    FilterInvocation unusable;
    unusable.parameters["horizontal"] = nan;
    unusable.parameters["undefined_areas"] = std::string("Wrap Around");
    unusable.parameters["vertical"] = true;
    // The whole lists are compared, so fields that the invocation spoils must stay, and so must
    // those it does not mention.
    EXPECT_EQ(table_smart_filter_from_invocation(offset, unusable, stored).values, stored.values);
}

TEST(TableSmartFilterParameters, NonFiniteAndHugeStoredRealsNeverReachAnInteger) {
    const SmartFilterTableRow& offset = table(SmartFilterKind::offset);
    TableSmartFilter stored = default_table_smart_filter(offset);
    // Doubles are put into whole-number fields on purpose, as a file could hold them. Converting
    // NaN or 1e300 to an integer is undefined in C++, so the writer has to sort them out first.
    stored.values[field(offset, "horizontal")] = std::numeric_limits<double>::quiet_NaN();
    stored.values[field(offset, "vertical")] = 1e300;
    const FilterInvocation invocation = table_smart_filter_invocation(offset, stored);
    EXPECT_EQ(invocation.filter_id, "velmor.smart_filters.offset");
    // NaN has no nearest valid value, so its parameter is dropped. The finite 1e300 does have one
    // and is written as the upper limit, 300000.
    EXPECT_EQ(invocation.parameters.count("horizontal"), 0U);
    EXPECT_EQ(std::get<std::int64_t>(invocation.parameters.at("vertical")), 300000);

    const SmartFilterTableRow& maximum = table(SmartFilterKind::maximum);
    TableSmartFilter radius = default_table_smart_filter(maximum);
    // Infinity is dropped like NaN, not limited to the maximum of 1000, even though the field
    // itself is real.
    radius.values[field(maximum, "radius")] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(table_smart_filter_invocation(maximum, radius).parameters.count("radius"), 0U);
}

TEST(TableSmartFilterParameters, ListsAndEmptyTables) {
    const SmartFilterTableRow& custom = table(SmartFilterKind::custom);
    const TableSmartFilter stored = default_table_smart_filter(custom);
    const FilterInvocation invocation = table_smart_filter_invocation(custom, stored);
    const FilterDialogDescription dialog = table_smart_filter_dialog_layout(custom);
    for (const SmartFilterTableField& f : custom.fields) {
        if (f.type == SmartFilterTableFieldType::integer_list) {
            // An integer list has no parameter form, so the invocation holds exactly one entry
            // fewer than the table has fields. The dialog likewise shows no control for it.
            EXPECT_EQ(invocation.parameters.size() + 1, custom.fields.size());
            for (const FilterControlDescription& control : dialog.controls) {
                EXPECT_NE(control.label, QStringLiteral("Matrix"));
            }
        }
    }
    // The list is absent from the invocation, so the round trip is complete only because the
    // reader takes missing fields from the stored settings passed as the fallback.
    EXPECT_EQ(table_smart_filter_from_invocation(custom, invocation, stored).values, stored.values);

    // A filter without fields still gets its full filter id, so it can be invoked with no
    // parameters and an empty dialog.
    const SmartFilterTableRow& fragment = table(SmartFilterKind::fragment);
    const FilterInvocation fragment_invocation =
        table_smart_filter_invocation(fragment, default_table_smart_filter(fragment));
    EXPECT_EQ(fragment_invocation.filter_id, "velmor.smart_filters.fragment");
    EXPECT_TRUE(fragment_invocation.parameters.empty());
    EXPECT_TRUE(table_smart_filter_dialog_layout(fragment).controls.empty());
}

TEST(TableSmartFilterParameters, DialogControlsFollowTheFields) {
    const SmartFilterTableRow& offset = table(SmartFilterKind::offset);
    const FilterDialogDescription dialog = table_smart_filter_dialog_layout(offset);
    EXPECT_EQ(dialog.filter_id, QStringLiteral("velmor.smart_filters.offset"));
    EXPECT_EQ(dialog.title, QStringLiteral("Offset"));
    // This has to be an ASSERT: the lines below index the controls, and a shorter list would be
    // read past its end.
    ASSERT_EQ(dialog.controls.size(), 3U);
    EXPECT_EQ(dialog.controls[0].object_name, QStringLiteral("filterHorizontal"));
    // Control kinds follow the field types: 0 for the whole-number field, 1 for the real one
    // further down and 3 for the choice, which alone needs options. The step follows as well, 1
    // for whole numbers and 0.01 for reals.
    EXPECT_EQ(dialog.controls[0].kind, 0U);
    EXPECT_EQ(dialog.controls[0].step, 1.0);
    EXPECT_EQ(dialog.controls[2].object_name, QStringLiteral("filterUndefinedAreas"));
    EXPECT_EQ(dialog.controls[2].kind, 3U);
    EXPECT_FALSE(dialog.controls[2].options.empty());

    const FilterDialogDescription maximum = table_smart_filter_dialog_layout(table(SmartFilterKind::maximum));
    ASSERT_FALSE(maximum.controls.empty());
    EXPECT_EQ(maximum.controls[0].kind, 1U);
    EXPECT_EQ(maximum.controls[0].step, 0.01);
    EXPECT_EQ(maximum.controls[0].minimum, 0.1);
    EXPECT_EQ(maximum.controls[0].maximum, 1000.0);
}

TEST(TableSmartFilterParameters, TooltipDetailsNameEachValue) {
    const SmartFilterTableRow& offset = table(SmartFilterKind::offset);
    TableSmartFilter stored = default_table_smart_filter(offset);
    stored.values[field(offset, "horizontal")] = std::int32_t{10};
    stored.values[field(offset, "vertical")] = std::int32_t{0};
    stored.values[field(offset, "undefined_areas")] = std::string("wrap");
    // Each entry is label, value and unit in field order, and a zero is still listed. The choice
    // appears with its label, Wrap Around, although the settings hold the key wrap. The leading
    // space and the brackets belong to the text, so without fields the whole string is empty.
    EXPECT_EQ(table_smart_filter_tooltip_details(offset, stored),
              QStringLiteral(" (Horizontal 10 px, Vertical 0 px, Undefined Areas Wrap Around)"));
    const SmartFilterTableRow& fragment = table(SmartFilterKind::fragment);
    EXPECT_TRUE(table_smart_filter_tooltip_details(fragment, default_table_smart_filter(fragment)).isEmpty());
}

TEST(TableSmartFilterParameters, ObjectNamesAreCamelCase) {
    // The name is the prefix filter plus the key, with underscores removed and the letter after
    // them in upper case. Two underscores in a row act as one, so a__b gives filterAB.
    const std::pair<const char*, const char*> cases[] = {
        {"cell_size", "filterCellSize"}, {"undefined_areas", "filterUndefinedAreas"},
        {"level", "filterLevel"},       {"a__b", "filterAB"},
        {"wavelength_min", "filterWavelengthMin"},
    };
    for (const auto& [key, name] : cases) {
        EXPECT_EQ(smart_filter_control_object_name(key), QString::fromLatin1(name));
    }
}

}  // namespace
}  // namespace velmor::ui
