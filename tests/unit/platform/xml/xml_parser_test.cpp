/*
 * Runs whole documents through the XML parser and compares the calls it makes to its handlers.
 * Each callback turns its arguments into one line of text and adds it to a list reached through a
 * global pointer, since these callbacks use no context of their own. The parse helper sets that
 * pointer, builds handlers, setup and parser, and destroys the parser before it hands back the
 * status and the lines. Only one parse can therefore run at a time.
 */
#include "xml/xml_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/step_control.h"
#include "qorhost/status.h"

namespace qor::xml {
namespace {

// Takes a length in bytes and writes # for each unit beyond ASCII, so a character made of a
// surrogate pair would show as two.
std::string narrow(const qor_wchar *text, size_t bytes) {
    std::string out;
    for (size_t i = 0; i < bytes / 2; ++i) out += text[i] < 128 ? char(text[i]) : '#';
    return out;
}

// The parser's calls, written down as one line each.
std::vector<std::string> *events = nullptr;

// The flags come after the attributes in a fixed order, which the expected lines rely on: <r
// a='1'/> gives "start r a=1 empty root".
void on_start(const qor_xml_handlers *, const qor_wchar *name, size_t bytes, int32_t empty,
              int32_t root, size_t count, const qor_xml_attribute *attrs) {
    std::string line = "start " + narrow(name, bytes);
    for (size_t i = 0; i < count; ++i)
        line += " " + narrow(attrs[i].name, attrs[i].name_bytes) + "=" +
                narrow(attrs[i].value, attrs[i].value_bytes);
    events->push_back(line + (empty ? " empty" : "") + (root ? " root" : ""));
}
void on_end(const qor_xml_handlers *, int32_t root) {
    events->push_back(root ? "end root" : "end");
}
void on_text(const qor_xml_handlers *, const qor_wchar *text, size_t bytes, int32_t keep) {
    events->push_back("text '" + narrow(text, bytes) + "'" + (keep ? " keep" : ""));
}

struct Parsed {
    qor_status status;
    std::vector<std::string> events;
};

Parsed parse(const std::u16string &document) {
    Parsed result;
    events = &result.events;
    // The casts remove the signatures, so the compiler cannot notice a callback that does not fit
    // its slot. The three objects have to live until the parser is destroyed.
    kernel::Callback start{reinterpret_cast<void (*)()>(&on_start), nullptr, nullptr};
    kernel::Callback end{reinterpret_cast<void (*)()>(&on_end), nullptr, nullptr};
    kernel::Callback text{reinterpret_cast<void (*)()>(&on_text), nullptr, nullptr};
    // Filled by position: text comes first, then end, then start. Swapping two would call a
    // function with the wrong arguments.
    qor_xml_handlers handlers{reinterpret_cast<qor_callback *>(&text),
                              reinterpret_cast<qor_callback *>(&end),
                              reinterpret_cast<qor_callback *>(&start), nullptr, nullptr};
    qor_xml_setup setup{QOR_XML_INTERFACE_LEVEL, QOR_XML_INTERFACE_LEVEL, QOR_XML_WIDE_INPUT,
                        nullptr, &handlers};
    auto create = reinterpret_cast<qor_xml_create_parser>(vnexml_entries().at("create_parser"));
    qor_xml_parser *parser = create(nullptr, &setup, nullptr, nullptr);
    EXPECT_NE(parser, nullptr);
    result.status = parser->ops->parse(parser, reinterpret_cast<const qor_wchar *>(document.data()),
                                       document.size() * 2, 0, 0);
    parser->ops->destroy(parser);
    // Cleared so that the global does not go on pointing at a list that belongs to the caller.
    events = nullptr;
    return result;
}

struct Case {
    const char *what;
    std::u16string document;
    std::vector<std::string> events;
};

TEST(XmlParser, ReportsElementsAndTextInDocumentOrder) {
    // A self-closing tag gives a start marked empty and no end, while <r></r> gives both. An
    // entity or a line break does not split a text run, so a&amp;b and the line after it arrive as
    // one piece. CDATA does split it, and comes marked keep even when it is blank or empty.
    const Case cases[] = {
        {"self-closing root", u"<r a='1'/>", {"start r a=1 empty root"}},
        {"two tags are not empty", u"<r></r>", {"start r root", "end root"}},
        {"self-closing child with blanks", u"<r><c x='y' /></r>",
         {"start r root", "start c x=y empty", "end root"}},
        {"text runs stay whole", u"<r>a&amp;b\nc</r>", {"start r root", "text 'a&b\nc'", "end root"}},
        {"white space is reported", u"<r> <c/> </r>",
         {"start r root", "text ' '", "start c empty", "text ' '", "end root"}},
        {"CDATA is a run of its own", u"<r>a<![CDATA[ ]]>b</r>",
         {"start r root", "text 'a'", "text ' ' keep", "text 'b'", "end root"}},
        {"empty CDATA is still a run", u"<r><![CDATA[]]></r>",
         {"start r root", "text '' keep", "end root"}},
        {"an external subset is never read", u"<!DOCTYPE r SYSTEM '/no/such.dtd'><r/>",
         {"start r empty root"}},
        {"characters beyond ASCII", u"<r>\u00e9</r>", {"start r root", "text '#'", "end root"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Parsed p = parse(c.document);
        EXPECT_EQ(p.status, QOR_OK);
        EXPECT_EQ(p.events, c.events);
    }
}

TEST(XmlParser, RefusesMalformedAndDangerousDocuments) {
    // Covers no document at all, an unclosed element, a mismatched end tag, two roots and a
    // reference to an external entity. Only the status counts here, as handlers may already have
    // been called before the error is met.
    const std::u16string refused[] = {
        u"", u"<r>", u"<r></s>", u"<a/><b/>",
        u"<!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><r>&x;</r>",
    };
    for (const std::u16string &document : refused)
        EXPECT_NE(parse(document).status, QOR_OK);
}

TEST(XmlParser, RefusesSetupsItDoesNotUnderstand) {
    qor_xml_handlers handlers{};
    auto create = reinterpret_cast<qor_xml_create_parser>(vnexml_entries().at("create_parser"));
    // The first field differs from the interface level the other setups use, which alone must be
    // enough for a refusal.
    qor_xml_setup wrong_level{24, QOR_XML_INTERFACE_LEVEL, QOR_XML_WIDE_INPUT, nullptr, &handlers};
    EXPECT_EQ(create(nullptr, &wrong_level, nullptr, nullptr), nullptr);
    // The handlers structure is there, but all its members are null, so the parser would have
    // nothing to call.
    qor_xml_setup no_handlers{QOR_XML_INTERFACE_LEVEL, QOR_XML_INTERFACE_LEVEL,
                              QOR_XML_WIDE_INPUT, nullptr, &handlers};
    EXPECT_EQ(create(nullptr, &no_handlers, nullptr, nullptr), nullptr);
    EXPECT_EQ(create(nullptr, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace qor::xml
