#include "objects/object_model.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "objects/host_classes.h"
#include "objects/object_routines.h"
#include "objects/symbols.h"
#include "qorhost/status.h"

using namespace qor::objects;

namespace {

const qor_object_routines &routines() {
    return *object_routines();
}

int32_t id(const char *name) {
    return routines().symbol_id(name, std::strlen(name));
}

qor_object_arg text_arg(const char *name, const char *text) {
    qor_object_arg a{};
    a.symbol = name ? static_cast<uint16_t>(id(name)) : 0;
    a.type = QOR_ARG_TEXT;
    a.text = const_cast<char *>(text);
    a.length = static_cast<uint32_t>(std::strlen(text));
    return a;
}

qor_object_arg number_arg(const char *name, uint8_t type, double value) {
    qor_object_arg a{};
    a.symbol = name ? static_cast<uint16_t>(id(name)) : 0;
    a.type = type;
    if (type == QOR_ARG_FLOAT)
        a.value.number = value;
    else
        a.value.integer = static_cast<int32_t>(value);
    return a;
}

// A class made for the test: a parent with one method, a child with
// another, and a fixed slot that records the id it was called with.
struct Recorded {
    intptr_t method = -1;
    void *context = nullptr;
    size_t count = 0;
};
Recorded recorded;

qor_status record(qor_object *, void *context, intptr_t method, size_t count, qor_object_arg *) {
    recorded = {method, context, count};
    return QOR_OK;
}

struct TestObject : qor_object {
    using qor_object::qor_object;
};

}  // namespace

TEST(SymbolTable, NamesMatchWithoutCaseAndKeepTheirSpelling) {
    routines();
    int32_t put = id("put");
    ASSERT_GE(put, QOR_SLOT_COUNT);
    EXPECT_EQ(id("PUT"), put);
    EXPECT_EQ(id("Put"), put);
    EXPECT_STREQ(routines().symbol_name(put), "Put");
    struct Case {
        const char *name;
        size_t length;
    } unknown[] = {{"nosuchname", 10}, {"", 0}, {"put", 2}, {nullptr, 0}};
    for (const Case &c : unknown) EXPECT_EQ(routines().symbol_id(c.name, c.length), -1) << c.length;
    for (int32_t fixed = 0; fixed < QOR_SLOT_COUNT; ++fixed)
        EXPECT_EQ(routines().symbol_name(fixed), nullptr) << fixed;
    EXPECT_EQ(routines().symbol_name(1 << 20), nullptr);
}

TEST(ObjectModel, MethodsAreFoundInTheClassThenItsParents) {
    SymbolTable &symbols = SymbolTable::instance();
    const int32_t own = symbols.intern("TestOwnMethod"),
                  inherited = symbols.intern("TestInherited"),
                  absent = symbols.intern("TestAbsent");
    int parent_context = 0, child_context = 0, slot_context = 0;
    ClassRecord grandparent, parent, child;
    grandparent.methods[inherited] = {record, &parent_context, 700};
    parent.parent = &grandparent;
    child.parent = &parent;
    child.methods[own] = {record, &child_context, 500};
    child.slots[QOR_SLOT_ATTRIBUTES] = {record, &slot_context};
    qor_object *object = ObjectRegistry::instance().adopt(std::make_unique<TestObject>(child));
    qor_object_arg args[3] = {};

    struct Case {
        int32_t id;
        qor_status status;
        intptr_t method;
        void *context;
    } cases[] = {
        {own, QOR_OK, 500, &child_context},
        {inherited, QOR_OK, 700, &parent_context},
        {QOR_SLOT_ATTRIBUTES, QOR_OK, QOR_SLOT_ATTRIBUTES, &slot_context},
        {absent, QOR_ERR_UNKNOWN_METHOD, -1, nullptr},
        {QOR_SLOT_WRITE, QOR_ERR_UNKNOWN_METHOD, -1, nullptr},
    };
    for (const Case &c : cases) {
        recorded = {};
        EXPECT_EQ(routines().invoke(object, c.id, 3, args), c.status) << c.id;
        EXPECT_EQ(recorded.method, c.method) << c.id;
        EXPECT_EQ(recorded.context, c.context) << c.id;
        EXPECT_EQ(recorded.count, c.status == QOR_OK ? 3u : 0u) << c.id;
    }
    EXPECT_EQ(static_cast<uint32_t>(QOR_ERR_UNKNOWN_METHOD), 0x80008001u);
    EXPECT_EQ(routines().release(object), QOR_OK);
}

TEST(ObjectModel, ObjectsThatAreNotLiveAreRefused) {
    qor_object *store = make_store();
    ASSERT_EQ(routines().release(store), QOR_OK);
    TestObject stranger(store_class());
    struct Case {
        qor_object *object;
    } cases[] = {{store}, {&stranger}, {nullptr}};
    for (const Case &c : cases) {
        EXPECT_EQ(routines().invoke(c.object, id("Clear"), 0, nullptr), QOR_ERR_UNKNOWN_OBJECT);
        EXPECT_EQ(routines().release(c.object), QOR_ERR_UNKNOWN_OBJECT);
    }
}

TEST(StoreObject, OutAndInOutParametersOfEachType) {
    qor_object *store = make_store();
    int marker = 0;
    // Put one value of each storable type.
    qor_object_arg puts[][2] = {
        {text_arg("Key", "i"), number_arg("Value", QOR_ARG_INTEGER, 7)},
        {text_arg("Key", "f"), number_arg("Value", QOR_ARG_FLOAT, 2.5)},
        {text_arg("Key", "t"), text_arg("Value", "word")},
        {text_arg("Key", "b"), qor_object_arg{}},
        {text_arg("Key", "p"), qor_object_arg{}},
    };
    puts[3][1].symbol = static_cast<uint16_t>(id("Value"));
    puts[3][1].type = QOR_ARG_BOOLEAN;
    puts[3][1].boolean = 1;
    puts[4][1].symbol = static_cast<uint16_t>(id("Value"));
    puts[4][1].type = QOR_ARG_USERDATA;
    puts[4][1].value.pointer = &marker;
    for (auto &p : puts) ASSERT_EQ(routines().invoke(store, id("Put"), 2, p), QOR_OK);

    // Get into out records whose type is the caller's template.
    struct Case {
        const char *key;
        uint8_t template_type;
        uint8_t type;
        double number;
        const char *text;
    } cases[] = {
        {"i", QOR_ARG_INTEGER, QOR_ARG_INTEGER, 7, nullptr},
        {"i", QOR_ARG_FLOAT, QOR_ARG_FLOAT, 7, nullptr},
        {"f", QOR_ARG_INTEGER, QOR_ARG_INTEGER, 2, nullptr},
        {"f", QOR_ARG_FLOAT, QOR_ARG_FLOAT, 2.5, nullptr},
        {"t", QOR_ARG_TEXT, QOR_ARG_TEXT, 0, "word"},
        {"b", QOR_ARG_INTEGER, QOR_ARG_BOOLEAN, 0, nullptr},
        {"p", QOR_ARG_BOOLEAN, QOR_ARG_USERDATA, 0, nullptr},
    };
    for (const Case &c : cases) {
        qor_object_arg args[2] = {text_arg("Key", c.key), qor_object_arg{}};
        args[1].symbol = static_cast<uint16_t>(id("Value"));
        args[1].type = c.template_type;
        ASSERT_EQ(routines().invoke(store, id("Get"), 2, args), QOR_OK) << c.key;
        EXPECT_EQ(args[1].type, c.type) << c.key;
        if (c.type == QOR_ARG_INTEGER) {
            EXPECT_EQ(args[1].value.integer, c.number) << c.key;
        } else if (c.type == QOR_ARG_FLOAT) {
            EXPECT_EQ(args[1].value.number, c.number) << c.key;
        } else if (c.type == QOR_ARG_TEXT) {
            EXPECT_EQ(std::string(args[1].text, args[1].length), c.text) << c.key;
        } else if (c.type == QOR_ARG_BOOLEAN) {
            EXPECT_EQ(args[1].boolean, 1);
        } else {
            EXPECT_EQ(args[1].value.pointer, &marker);
        }
    }

    // In-out: a number added to, a text changed where it lies.
    qor_object_arg add[2] = {text_arg("Key", "f"), number_arg("Total", QOR_ARG_FLOAT, 0.25)};
    ASSERT_EQ(routines().invoke(store, id("Add"), 2, add), QOR_OK);
    EXPECT_EQ(add[1].value.number, 2.75);
    char label[] = "mixed Case";
    qor_object_arg up = text_arg("Label", label);
    ASSERT_EQ(routines().invoke(store, id("Upcase"), 1, &up), QOR_OK);
    EXPECT_STREQ(label, "MIXED CASE");

    // Refusals.
    qor_object_arg missing[2] = {text_arg("Key", "zz"), number_arg("Value", QOR_ARG_INTEGER, 0)};
    EXPECT_EQ(routines().invoke(store, id("Get"), 2, missing), QOR_ERR_KEY_NOT_FOUND);
    qor_object_arg text_total[2] = {text_arg("Key", "t"), number_arg("Total", QOR_ARG_INTEGER, 1)};
    EXPECT_EQ(routines().invoke(store, id("Add"), 2, text_total), QOR_ERR_OBJECT_ARGUMENT);
    EXPECT_EQ(routines().invoke(store, id("Put"), 0, nullptr), QOR_ERR_OBJECT_ARGUMENT);
    EXPECT_EQ(routines().release(store), QOR_OK);
}

TEST(StoreObject, SumTakesEveryPositionalRecord) {
    qor_object *store = make_store();
    qor_object_arg args[13] = {};
    for (int i = 0; i < 12; ++i) args[i] = number_arg(nullptr, QOR_ARG_INTEGER, i + 1);
    args[12] = number_arg("Total", QOR_ARG_INTEGER, 0);
    ASSERT_EQ(routines().invoke(store, id("Sum"), 13, args), QOR_OK);
    EXPECT_EQ(args[12].value.integer, 78);
    args[3] = text_arg(nullptr, "x");
    EXPECT_EQ(routines().invoke(store, id("Sum"), 13, args), QOR_ERR_OBJECT_ARGUMENT);
    EXPECT_EQ(routines().release(store), QOR_OK);
}

TEST(StreamObject, WritesAttributesOptionsAndClose) {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("objects_stream_" + std::to_string(::getpid()) + ".txt");
    std::string error;
    qor_object *stream = make_stream(path.string(), error);
    ASSERT_NE(stream, nullptr) << error;

    qor_object_arg values[3] = {text_arg(nullptr, "n="), number_arg(nullptr, QOR_ARG_INTEGER, -5),
                                number_arg(nullptr, QOR_ARG_FLOAT, 0.5)};
    ASSERT_EQ(routines().invoke(stream, id("Write"), 3, values), QOR_OK);

    // Bounded writes take at most the chunk size each.
    qor_object_arg options[2] = {number_arg(nullptr, QOR_ARG_INTEGER, 10),
                                 number_arg(nullptr, QOR_ARG_INTEGER, 4)};
    ASSERT_EQ(routines().invoke(stream, QOR_SLOT_OPTION, 2, options), QOR_OK);
    options[0].value.integer = 4;
    options[1].value.integer = 1;
    ASSERT_EQ(routines().invoke(stream, QOR_SLOT_OPTION, 2, options), QOR_OK);
    qor_object_arg bytes = text_arg(nullptr, "|abcdef");
    ASSERT_EQ(routines().invoke(stream, QOR_SLOT_WRITE, 1, &bytes), QOR_OK);
    EXPECT_EQ(bytes.value.integer, 4);
    options[0].value.integer = 99;
    EXPECT_EQ(routines().invoke(stream, QOR_SLOT_OPTION, 2, options), QOR_ERR_NOT_SUPPORTED);

    qor_object_arg attributes[3] = {};
    const char *names[] = {"name", "size", "open"};
    for (int i = 0; i < 3; ++i) {
        attributes[i].symbol = static_cast<uint16_t>(id(names[i]));
        attributes[i].type = QOR_ARG_ATTRIBUTE;
    }
    ASSERT_EQ(routines().invoke(stream, QOR_SLOT_ATTRIBUTES, 3, attributes), QOR_OK);
    EXPECT_EQ(std::string(attributes[0].text, attributes[0].length), path.string());
    EXPECT_EQ(attributes[1].type, QOR_ARG_FLOAT);
    EXPECT_EQ(attributes[1].value.number, 11);  // "n=-50.5|abc"
    EXPECT_EQ(attributes[2].boolean, 1);

    ASSERT_EQ(routines().invoke(stream, id("Close"), 0, nullptr), QOR_OK);
    EXPECT_EQ(routines().invoke(stream, QOR_SLOT_CLOSE, 0, nullptr), QOR_ERR_STREAM_CLOSED);
    EXPECT_EQ(routines().invoke(stream, id("Write"), 1, values), QOR_ERR_STREAM_CLOSED);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "n=-50.5|abc");
    EXPECT_EQ(routines().release(stream), QOR_OK);
    std::filesystem::remove(path);

    EXPECT_EQ(make_stream("/nonexistent-dir/x/y.txt", error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(ObjectRoutines, LowcaseChangesOnlyLetters) {
    char text[] = "Name_SIZE 9";
    routines().lowcase(text, std::strlen(text));
    EXPECT_STREQ(text, "name_size 9");
}
