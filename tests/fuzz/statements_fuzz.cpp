// The statement parser with the PROC LUA grammar: the input follows
// "proc lua " and runs as a program whose LUA steps parse their statements
// (and read their SUBMIT blocks) but run nothing.
#include <string>

#include "driver/procedure_grammar.h"
#include "fuzz_host.h"
#include "kernel/host.h"
#include "lang/procedures.h"
#include "qorhost/parse.h"
#include "qorhost/status.h"

namespace {

int32_t on_statement(qor_parse_block *, int32_t event) {
    if (event != qor::driver::kSubmitStatementEvent) return 0;
    const char *text = nullptr;
    size_t length = 0;
    qor::kernel::Host::current().kernel().parse->read_block(&text, &length);
    return 0;
}

int32_t parse_only_step(const qor::lang::ProcedureCall &) {
    const qor_parse_routines *parse = qor::kernel::Host::current().kernel().parse;
    if (parse->prologue() != QOR_OK) return 1012;
    auto *block = static_cast<qor_parse_block *>(qor::kernel::Host::current().task().parse_block);
    block->callback = on_statement;
    qor_parse_descriptor d{};
    qor::driver::fill_grammar(d);
    d.work = parse->parser_work();
    parse->parse_statements(&d, block, 0, 0, 0, 0);
    return block->status;
}

qor::fuzz::FuzzHost &host() {
    static qor::fuzz::FuzzHost &h = []() -> qor::fuzz::FuzzHost & {
        qor::fuzz::FuzzHost &made = qor::fuzz::FuzzHost::get(false);
        for (const char *name : {"LUA", "PLUA", "RISKEXEC"})
            made.language().procedures().add(name, parse_only_step);
        return made;
    }();
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string program = "proc lua ";
    program.append(reinterpret_cast<const char *>(data), size);
    program += "\nrun;\n";
    host().run(program);
    return 0;
}
