#include "xml/xml_parser.h"

// The library is built with document type support, which declares the
// amplification limits.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "kernel/step_control.h"
#include "kernel/wide_text.h"
#include "qorhost/status.h"

namespace qor::xml {

namespace {

// The parser reads the host's wide characters in this machine's byte order.
const char *wide_encoding_name() {
    return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

template <typename Handler>
Handler handler_of(qor_callback *callback) {
    return reinterpret_cast<Handler>(reinterpret_cast<kernel::Callback *>(callback)->function);
}

class Parser {
public:
    explicit Parser(const qor_xml_handlers *handlers) : handlers_(handlers) {}
    ~Parser() {
        if (expat_) XML_ParserFree(expat_);
    }

    qor_status parse(const qor_wchar *text, size_t bytes);

private:

    static void XMLCALL on_start(void *self, const XML_Char *name, const XML_Char **attributes);
    static void XMLCALL on_end(void *self, const XML_Char *name);
    static void XMLCALL on_characters(void *self, const XML_Char *text, int length);
    static void XMLCALL on_cdata_start(void *self);
    static void XMLCALL on_cdata_end(void *self);
    static int XMLCALL on_external_entity(XML_Parser, const XML_Char *, const XML_Char *,
                                          const XML_Char *, const XML_Char *) {
        return XML_STATUS_ERROR;  // never fetched: the document is refused
    }
    static void XMLCALL on_entity_declaration(void *self, const XML_Char *, int, const XML_Char *,
                                              int, const XML_Char *, const XML_Char *systemId,
                                              const XML_Char *, const XML_Char *) {
        // An external entity is refused where it is declared, used or not.
        if (systemId) XML_StopParser(static_cast<Parser *>(self)->expat_, XML_FALSE);
    }

    // Appends UTF-8 text as wide units to `out`; false when it is not UTF-8.
    static bool append_wide(const char *text, size_t length, std::vector<qor_wchar> &out);
    bool self_closing() const;
    void flush_text();

    const qor_xml_handlers *handlers_;
    XML_Parser expat_ = nullptr;
    std::vector<qor_wchar> text_;  // the run of text since the last tag
    bool text_kept_ = false;       // the run is a CDATA section
    std::vector<qor_wchar> names_; // the element name and attribute texts
    std::vector<size_t> marks_;  // where each of those texts ends
    std::vector<qor_xml_attribute> attributes_;
    size_t depth_ = 0;
    bool skip_next_end_ = false;  // the last start element was reported empty
};

// What the caller holds: the routine table first, as the contract lays it out.
struct ParserHandle {
    qor_xml_parser base;
    Parser *parser;
};

const qor_xml_parser_ops kParserOps = {
    [](qor_xml_parser *p, const qor_wchar *text, size_t bytes, uint32_t, uint32_t) {
        return reinterpret_cast<ParserHandle *>(p)->parser->parse(text, bytes);
    },
    [](qor_xml_parser *p) {
        auto *handle = reinterpret_cast<ParserHandle *>(p);
        delete handle->parser;
        delete handle;
    },
};

bool Parser::append_wide(const char *text, size_t length, std::vector<qor_wchar> &out) {
    if (length == 0) return true;
    size_t at = out.size();
    out.resize(at + length);  // UTF-8 never needs more units than bytes
    size_t units = kernel::utf8_to_wide({text, length}, out.data() + at, length);
    out.resize(at + units);
    return units > 0;
}

// Whether the start tag just read ends in "/>": expat reports such an
// element as a start and an end at once.
bool Parser::self_closing() const {
    int offset = 0, size = 0;
    const char *context = XML_GetInputContext(expat_, &offset, &size);
    int count = XML_GetCurrentByteCount(expat_);
    if (!context || count < 4 || offset + count > size) return false;
    const char *end = context + offset + count;
    qor_wchar slash, close;
    std::memcpy(&slash, end - 4, 2);
    std::memcpy(&close, end - 2, 2);
    return slash == u'/' && close == u'>';
}

void Parser::flush_text() {
    if (text_.empty() && !text_kept_) return;
    handler_of<qor_xml_characters_handler>(handlers_->characters)(
        handlers_, text_.data(), text_.size() * sizeof(qor_wchar), text_kept_ ? 1 : 0);
    text_.clear();
    text_kept_ = false;
}

void XMLCALL Parser::on_start(void *self, const XML_Char *name, const XML_Char **attributes) {
    Parser &p = *static_cast<Parser *>(self);
    p.flush_text();
    // Offsets first: the buffer may move while it grows.
    p.names_.clear();
    std::vector<size_t> &marks = p.marks_;
    marks.clear();
    bool ok = append_wide(name, std::strlen(name), p.names_);
    marks.push_back(p.names_.size());
    size_t count = 0;
    for (const XML_Char **a = attributes; ok && a[0]; a += 2, ++count) {
        ok = append_wide(a[0], std::strlen(a[0]), p.names_);
        marks.push_back(p.names_.size());
        ok = ok && append_wide(a[1], std::strlen(a[1]), p.names_);
        marks.push_back(p.names_.size());
    }
    if (!ok) {
        XML_StopParser(p.expat_, XML_FALSE);
        return;
    }
    p.attributes_.resize(count);
    const qor_wchar *base = p.names_.data();
    for (size_t i = 0; i < count; ++i) {
        size_t name_at = marks[2 * i], value_at = marks[2 * i + 1], end = marks[2 * i + 2];
        p.attributes_[i] = {base + name_at, (value_at - name_at) * sizeof(qor_wchar),
                            base + value_at, (end - value_at) * sizeof(qor_wchar)};
    }
    bool empty = p.self_closing();
    bool root = p.depth_ == 0;
    ++p.depth_;
    p.skip_next_end_ = empty;
    handler_of<qor_xml_start_handler>(p.handlers_->start_element)(
        p.handlers_, base, marks[0] * sizeof(qor_wchar), empty ? 1 : 0, root ? 1 : 0, count,
        p.attributes_.data());
}

void XMLCALL Parser::on_end(void *self, const XML_Char *) {
    Parser &p = *static_cast<Parser *>(self);
    p.flush_text();
    --p.depth_;
    if (p.skip_next_end_) {
        p.skip_next_end_ = false;
        return;
    }
    handler_of<qor_xml_end_handler>(p.handlers_->end_element)(p.handlers_, p.depth_ == 0 ? 1 : 0);
}

void XMLCALL Parser::on_characters(void *self, const XML_Char *text, int length) {
    Parser &p = *static_cast<Parser *>(self);
    p.skip_next_end_ = false;
    if (!append_wide(text, static_cast<size_t>(length), p.text_))
        XML_StopParser(p.expat_, XML_FALSE);
}

// A CDATA section is a run of its own, kept even when it is all blanks.
void XMLCALL Parser::on_cdata_start(void *self) {
    Parser &p = *static_cast<Parser *>(self);
    p.skip_next_end_ = false;
    p.flush_text();
    p.text_kept_ = true;
}

void XMLCALL Parser::on_cdata_end(void *self) { static_cast<Parser *>(self)->flush_text(); }

qor_status Parser::parse(const qor_wchar *text, size_t bytes) {
    if (expat_) return QOR_ERR_BAD_HANDLE;  // one document per parser
    expat_ = XML_ParserCreate(wide_encoding_name());
    if (!expat_) return QOR_ERR_NO_MEMORY;
    XML_SetUserData(expat_, this);
    XML_SetElementHandler(expat_, on_start, on_end);
    XML_SetCharacterDataHandler(expat_, on_characters);
    XML_SetCdataSectionHandler(expat_, on_cdata_start, on_cdata_end);
    XML_SetExternalEntityRefHandler(expat_, on_external_entity);
    XML_SetEntityDeclHandler(expat_, on_entity_declaration);
    XML_SetParamEntityParsing(expat_, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(expat_, QOR_XML_MAX_AMPLIFICATION);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(expat_,
                                                            QOR_XML_AMPLIFICATION_THRESHOLD);
    if (bytes % sizeof(qor_wchar) != 0 || bytes > static_cast<size_t>(INT32_MAX))
        return QOR_ERR_BAD_ARGUMENT;
    XML_Status status = XML_Parse(expat_, reinterpret_cast<const char *>(text),
                                  static_cast<int>(bytes), XML_TRUE);
    return status == XML_STATUS_OK ? QOR_OK : QOR_ERR_SYNTAX;
}

qor_xml_parser *create_parser(qor_extension *, const qor_xml_setup *setup, void *, void *) {
    if (!setup || setup->interface_level != QOR_XML_INTERFACE_LEVEL ||
        setup->handler_level != QOR_XML_INTERFACE_LEVEL ||
        !(setup->flags & QOR_XML_WIDE_INPUT) || !setup->handlers)
        return nullptr;
    const qor_xml_handlers *h = setup->handlers;
    if (!h->characters || !h->end_element || !h->start_element) return nullptr;
    Parser *parser = new (std::nothrow) Parser(h);
    if (!parser) return nullptr;
    auto *handle = new (std::nothrow) ParserHandle{{&kParserOps}, parser};
    if (!handle) delete parser;
    return handle ? &handle->base : nullptr;
}

}  // namespace

kernel::EntryTable vnexml_entries() {
    return {{"create_parser", reinterpret_cast<void *>(&create_parser)}};
}

}  // namespace qor::xml
