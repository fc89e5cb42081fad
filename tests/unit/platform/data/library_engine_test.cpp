// A library with an engine of its own: the routine table hands its members
// to the engine (here one that keeps rows in memory), and everything above
// the rows (variables, values, where clauses, FIRSTOBS=, listing, deletion)
// works as on member files.
#include "data/library_engine.h"

#include "data/catalog.h"
#include "data/member.h"
#include "data/names.h"
#include "data_test_support.h"

namespace qor::data::testing {
namespace {

// One table as it is kept between opens. The header stays with the rows because a later reader
// takes its variables and record length from it.
struct Stored {
    MemberHeader header;
    std::vector<std::vector<unsigned char>> rows;
};

// Serves one open member. A reader walks the stored table directly, while a writer collects rows
// of its own that become visible only on close, when they replace the table of that name. It
// refers to the library's map, so the library must outlive the open member.
class MemoryRows final : public MemberBackend {
public:
    MemoryRows(std::map<std::string, Stored> &tables, std::string name)
        : tables_(tables), name_(std::move(name)) {}
    const char *engine_name() const override { return "MEMORY"; }
    qor_status read_next(Member &m, qor_observation_request *request) override {
        const Stored &s = tables_.at(name_);
        while (next_ < s.rows.size()) {
            // The row is loaded before it is tested, because the where programs look at the
            // member's buffer.
            m.record = s.rows[next_++];
            bool selected = true;
            for (const auto &p : m.where_programs) selected = selected && p->test(m.buffer());
            // live_seen is raised only for selected rows, since the right side is skipped
            // otherwise; this makes FIRSTOBS= count after the where clause. With firstobs=2 and s
            // ne 'three', row one counts 1 and is passed over, row two counts 2 and is returned,
            // and row three is never counted.
            if (!selected || ++m.live_seen < m.first_obs) continue;
            // next_ has already moved on, so the current row is one behind it, counted from 0.
            m.current = static_cast<int64_t>(next_ - 1);
            if (request) request->record = m.buffer();
            return QOR_OK;
        }
        return QOR_END_OF_DATA;
    }
    // The count goes back along with the position. Otherwise FIRSTOBS= would already be met on the
    // second pass and the rows before it would appear.
    qor_status rewind(Member &m, qor_observation_request *) override {
        next_ = 0;
        m.live_seen = 0;
        return QOR_OK;
    }
    // Overwrites the last appended row with the buffer as it is now. It needs an append before it,
    // which supplies both the row and the member remembered in pending_.
    qor_status update_current(Member &) override {
        rows_.back() = pending_->record;
        return QOR_OK;
    }
    qor_status append(Member &m, qor_observation_request *) override {
        // The layout has to be settled before a record is stored, as it decides where the values
        // lie.
        qor_status status = fix_layout(m);
        if (status != QOR_OK) return status;
        // Values put before the append belong to this new row, so the buffer is cleared only when
        // there are none.
        if (!m.puts_pending) clear_buffer(m);
        pending_ = &m;
        rows_.push_back(m.record);
        // The first row gets number 0 and raises the count to 1; the count reaches the table with
        // the header on close.
        m.current = static_cast<int64_t>(m.header.records++);
        return QOR_OK;
    }
    qor_status delete_current(Member &) override { return QOR_ERR_NO_CURRENT; }
    qor_status create(Member &) override {
        ++creates;
        return QOR_OK;
    }
    qor_status close(Member &m) override {
        // A reader has collected no rows, so going on would replace the stored table with an empty
        // one.
        if (m.access == Access::input) return QOR_OK;
        // A member closed without an append still needs its layout settled, so that its variables
        // are stored even with no rows.
        qor_status status = fix_layout(m);
        tables_[name_] = Stored{m.header, std::move(rows_)};
        return status;
    }
    int creates = 0;

private:
    std::map<std::string, Stored> &tables_;
    std::string name_;
    size_t next_ = 0;
    Member *pending_ = nullptr;
    std::vector<std::vector<unsigned char>> rows_;
};

// Builds each member by hand and gives it a MemoryRows for its rows; the shared routines do the
// rest. The table map and the open counter are public so that tests can look at them.
class MemoryLibrary final : public LibraryEngine {
public:
    qor_status open_member(qor_open_request &request, std::string_view libref,
                           std::string_view member, Member *&out) override {
        auto m = std::make_unique<Member>();
        m->libref = std::string(libref);
        m->name = std::string(member);
        // There are just two kinds of access here: any mode that is not output reads the stored
        // table.
        m->access = (request.mode & QOR_OPEN_ACCESS_MASK) == 2 ? Access::output : Access::input;
        if (request.options) m->options = *request.options;
        if (m->access == Access::input) {
            auto it = tables.find(m->name);
            if (it == tables.end()) return QOR_ERR_MEMBER_NOT_FOUND;
            // A reader gets its variables from the stored header, while an output member starts
            // with a new one.
            m->header = it->second.header;
        }
        if (m->options.firstobs) m->first_obs = *m->options.firstobs;
        m->backend = std::make_unique<MemoryRows>(tables, m->name);
        rebuild_view(*m);
        // The extra byte keeps the buffer from being empty even when the record length is 0.
        m->record.assign(m->header.record_length + 1, 0);
        clear_buffer(*m);
        // The clause comes last because its names are looked up in the finished member. On a
        // refusal the half-built member is freed by its unique_ptr.
        if (m->options.where && m->access == Access::input) {
            std::unique_ptr<WhereClause> clause;
            qor_status status = compile_where(*m->options.where, clause);
            if (status == QOR_OK) status = apply_where(*m, std::move(clause), true);
            if (status != QOR_OK) return status;
        }
        m->ops = member_ops();
        // The options change hands only on success. On the earlier returns they stay with the
        // request, and the null pointer here keeps its release from freeing them twice.
        delete request.options;
        request.options = nullptr;
        ++opened;
        out = m.release();
        return QOR_OK;
    }
    qor_status member_names(std::vector<std::string> &out) override {
        // The map is ordered by key, so the names come out sorted whatever the order of creation.
        out.clear();
        for (const auto &entry : tables) out.push_back(entry.first);
        return QOR_OK;
    }
    qor_status member_exists(std::string_view member) override {
        return tables.count(std::string(member)) ? QOR_OK : QOR_ERR_MEMBER_NOT_FOUND;
    }
    qor_status delete_member(std::string_view member) override {
        // erase returns how many entries it removed, so 0 means there was no such member.
        return tables.erase(std::string(member)) ? QOR_OK : QOR_ERR_MEMBER_NOT_FOUND;
    }
    std::map<std::string, Stored> tables;
    int opened = 0;
};

class LibraryEngineTest : public DataTest {
protected:
    // The fixture keeps a share of its own, so the tables can still be examined after the engine
    // is detached.
    std::shared_ptr<MemoryLibrary> library = std::make_shared<MemoryLibrary>();
    void SetUp() override {
        DataTest::SetUp();
        attach_library_engine("MEM", library);
    }
    void TearDown() override {
        // One test has detached the engine already, so this may be the second call for the same
        // reference.
        detach_library_engine("MEM");
        DataTest::TearDown();
    }
};

TEST_F(LibraryEngineTest, MembersGoThroughTheEngineWithEverythingAboveTheRows) {
    make_member("mem.rows", {{1, "one"}, {2, "two"}, {3, "three"}});
    // One open for the whole of make_member: the rows went through that single member.
    EXPECT_EQ(library->opened, 1);
    ASSERT_EQ(library->tables.count("ROWS"), 1u);
    EXPECT_EQ(library->tables["ROWS"].rows.size(), 3u);
    // No member file was made anywhere.
    EXPECT_FALSE(std::filesystem::exists(work_file("rows")));
    EXPECT_EQ(read_x("mem.rows"), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(read_x("mem.rows", "where=(x > 1)"), (std::vector<double>{2, 3}));
    EXPECT_EQ(read_x("mem.rows", "firstobs=2 where=(s ne 'three')"), (std::vector<double>{2}));

    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "mem.rows", QOR_OPEN_INPUT), QOR_OK);
    char engine[9] = {};
    ASSERT_EQ(R->member_info(m, QOR_INFO_ENGINE, engine), QOR_OK);
    EXPECT_EQ(std::string(engine, 6), "MEMORY");
    qor_observation_request rq{};
    rq.member = m;
    ASSERT_EQ(m->ops->read(&rq), QOR_OK);
    ASSERT_EQ(m->ops->read(&rq), QOR_OK);
    EXPECT_EQ(text_of(m, 2), "two   ");
    // After two reads the member stands on row two; the next read must give row one again.
    ASSERT_EQ(R->rewind(&rq), QOR_OK);
    ASSERT_EQ(m->ops->read(&rq), QOR_OK);
    EXPECT_EQ(text_of(m, 2), "one   ");
    EXPECT_EQ(nobs(m), 3);
    EXPECT_EQ(R->close_member(m, 0), QOR_OK);
}

TEST_F(LibraryEngineTest, ListingExistenceAndDeletionAskTheEngine) {
    // Made in the order b, a, so the sorted list below is not just the order of creation.
    make_member("mem.b", {{1, "x"}});
    make_member("mem.a", {{2, "y"}});
    qor_member_list *list = nullptr;
    ASSERT_EQ(list_members("MEM", "", list), QOR_OK);
    ASSERT_EQ(list->count, 2u);
    EXPECT_EQ(std::string(name_text(list->entries[0].name)), "A");
    EXPECT_EQ(std::string(name_text(list->entries[1].name)), "B");
    free_member_list(list);
    EXPECT_EQ(member_exists("MEM", "A", "DATA"), QOR_OK);
    EXPECT_EQ(member_exists("MEM", "C", "DATA"), QOR_ERR_MEMBER_NOT_FOUND);
    EXPECT_EQ(delete_member("MEM", "A", "DATA"), QOR_OK);
    EXPECT_EQ(member_exists("MEM", "A", "DATA"), QOR_ERR_MEMBER_NOT_FOUND);
    EXPECT_TRUE(library_assigned("MEM"));
    EXPECT_TRUE(library_assigned("OTHER"));
    EXPECT_FALSE(library_assigned("NOSUCH"));
    // WORK is never an engine's, and a library without one is files.
    make_member("other.files", {{5, "z"}});
    EXPECT_TRUE(std::filesystem::exists(root / "other" / "files.qdat"));
    EXPECT_EQ(library->tables.count("FILES"), 0u);
}

TEST_F(LibraryEngineTest, ADetachedEngineLeavesTheReferenceUnknown) {
    make_member("mem.rows", {{1, "one"}});
    detach_library_engine("MEM");
    // The rows still exist in the engine, but the name no longer leads to it, so the open fails
    // and read_x gives its marker.
    EXPECT_EQ(read_x("mem.rows"), (std::vector<double>{-999}));
    EXPECT_FALSE(library_assigned("MEM"));
}

}  // namespace
}  // namespace qor::data::testing
