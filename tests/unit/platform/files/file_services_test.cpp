// The host's file services over real files in a scratch directory: paths,
// directories, records of every format, positions and record files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "data/libraries.h"
#include "files/file_routines.h"
#include "files/paths.h"
#include "kernel/references.h"
#include "qorhost/library.h"
#include "qorhost/status.h"

namespace {

const qor_file_routines &files() { return *qor::files::file_routines(); }

// Each test gets its own directory, since the framework builds a fresh fixture for every test. A
// test first binds a short reference to a file with assign, then passes that reference to open.
// Reads and writes go through the opened file's base_ops table, which next and put wrap.
class FileServices : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and dir_ may copy it only afterwards.
        char pattern[] = "/tmp/qor_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The references live in a shared instance that outlasts the fixture. They are dropped
        // before the directory goes, so that the next test doesn't start with names bound to
        // deleted paths.
        qor::kernel::References::instance().reset();
        std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // The stream is a temporary, so the file is flushed and closed when the statement ends and the
    // next call can open it complete.
    void write(const std::string &name, const std::string &text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // A file that can't be opened gives an empty string as well, so a comparison with "" alone
    // doesn't show that the file exists.
    std::string read(const std::string &name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A file reference for `name` in the scratch directory.
    void assign(const char *ref, const std::string &name) {
        // The reference travels as eight bytes filled with blanks and has no terminator: "pos"
        // becomes "pos" and five blanks. The copy isn't bounded by the field, so ref may hold at
        // most eight characters.
        char field[8];
        std::memset(field, ' ', 8);
        std::memcpy(field, ref, std::strlen(ref));
        std::string p = path(name);
        ASSERT_EQ(qor::kernel::library_routines()->fileref_assign(field, nullptr, nullptr,
                                                                   p.data(), p.size(), 0),
                  QOR_OK);
    }
    // Takes mode, format and record length in that order and leaves the other four parameters
    // zero. A failed open is reported without ending the test, because a fatal assertion can't be
    // used in a function that returns a value. The caller closes the file.
    qor_file *open(const char *ref, int32_t mode, int32_t format, int32_t lrecl = 0) {
        int32_t params[7] = {mode, format, lrecl, 0, 0, 0, 0};
        qor_file *file = nullptr;
        EXPECT_EQ(files().file_open(&file, padded(ref).c_str(), nullptr, params), QOR_OK);
        return file;
    }
    static std::string padded(const char *ref) {
        std::string s(ref);
        s.resize(8, ' ');
        return s;
    }
    // Reads one record. The length goes in as the most the caller accepts and comes back as what
    // was delivered. Errors, which are negative, and the end of the data both give "<end>", so
    // pass status where the difference matters. A cut record has a positive status and still
    // returns its text.
    static std::string next(qor_file *file, int32_t maximum, qor_status *status = nullptr,
                            int32_t *carriage = nullptr) {
        const char *data = nullptr;
        int32_t length = maximum, cc = -1;
        qor_status s = file->base_ops->read(file->base, &data, &length, &cc);
        if (status) *status = s;
        if (carriage) *carriage = cc;
        return s < 0 || s == QOR_END_OF_DATA ? std::string("<end>") : std::string(data, length);
    }
    static void put(qor_file *file, const std::string &text, int32_t carriage = 0) {
        ASSERT_EQ(file->base_ops->write(file->base, text.data(), static_cast<int32_t>(text.size()),
                                        carriage),
                  QOR_OK);
    }
    std::string dir_;
};

TEST(FilePaths, SplitJoinAndMemberNames) {
    struct Split {
        const char *path, *dir, *last;
    };
    // A trailing slash is dropped before the split, so "a/b/" gives "a" and "b", and a double
    // slash counts as one separator. The root keeps "/" as its directory and has an empty last
    // part.
    for (const Split &c : {Split{"a/b/c.txt", "a/b", "c.txt"}, Split{"c", "", "c"},
                           Split{"/c", "/", "c"}, Split{"a/b/", "a", "b"}, Split{"/", "/", ""},
                           Split{"a//b", "a", "b"}}) {
        std::string dir, last;
        qor::files::split_path(c.path, dir, last);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(last, c.last) << c.path;
    }
    EXPECT_EQ(qor::files::join_path("a", "b"), "a/b");
    EXPECT_EQ(qor::files::join_path("a/", "b"), "a/b");
    EXPECT_EQ(qor::files::join_path("", "b"), "b");
    // Only the exact names "." and ".." are special; three dots or a leading dot make an ordinary
    // name.
    for (const char *good : {"x", "x.txt", "...", ".hidden"})
        EXPECT_TRUE(qor::files::valid_member_name(good)) << good;
    // The last name is built with an explicit length of 3 to keep its embedded zero byte. Built
    // from a plain literal it would end after "a" and be a valid name.
    for (std::string bad : {std::string(""), std::string("."), std::string(".."),
                            std::string("a/b"), std::string("/x"), std::string("a\0b", 3)})
        EXPECT_FALSE(qor::files::valid_member_name(bad)) << bad;
    char out[QOR_PATH_BUFFER_SIZE];
    size_t length = 0;
    // The joined path would need 302 characters: 300, a slash and "d". It is refused rather than
    // cut.
    std::string long_name(300, 'n');
    EXPECT_EQ(files().path_join(out, &length, long_name.data(), long_name.size(), "        ", "d",
                                1),
              QOR_ERR_PATH_TOO_LONG);
}

TEST_F(FileServices, VariableRecordsAreLinesAndLongOnesAreCut) {
    assign("lines", "lines.txt");
    qor_file *out = open("lines", 0x1012, 0x201);
    put(out, "first");
    put(out, "");
    // Fifteen characters, so that the read with a maximum of 8 further down has something to cut.
    put(out, "a longer record");
    ASSERT_EQ(files().file_close(out), QOR_OK);
    EXPECT_EQ(read("lines.txt"), "first\n\na longer record\n");

    qor_file *in = open("lines", 0x1011, 0x201);
    qor_status status = 0;
    EXPECT_EQ(next(in, 1024, &status), "first");
    EXPECT_EQ(status, QOR_OK);
    EXPECT_EQ(next(in, 1024), "");
    // The cut takes the first 8 characters and the remaining " record" is lost: the following read
    // reports the end of the data, not the rest of the line.
    EXPECT_EQ(next(in, 8, &status), "a longer");
    EXPECT_EQ(status, QOR_RECORD_TRUNCATED);
    EXPECT_EQ(next(in, 1024, &status), "<end>");
    EXPECT_EQ(status, QOR_END_OF_DATA);
    // The file was opened for reading, so the write is refused, and the file can still be closed
    // normally.
    EXPECT_EQ(in->base_ops->write(in->base, "x", 1, 0), QOR_ERR_FILE_MODE);
    EXPECT_EQ(files().file_close(in), QOR_OK);
}

TEST_F(FileServices, FixedRecordsHaveNoSeparatorAndCarriageLeadsEachRecord) {
    assign("fixed", "fixed.dat");
    qor_file *out = open("fixed", 0x1012, 0x008, 4);
    put(out, "abcd");
    put(out, "efgh");
    files().file_close(out);
    EXPECT_EQ(read("fixed.dat"), "abcdefgh");
    // Nothing in the eight bytes marks where a record ends, so the reader must be given the same
    // length of 4 to find "abcd" and "efgh".
    qor_file *in = open("fixed", 0x1011, 0x008, 4);
    EXPECT_EQ(next(in, 1024), "abcd");
    EXPECT_EQ(next(in, 1024), "efgh");
    EXPECT_EQ(next(in, 1024), "<end>");
    files().file_close(in);

    int32_t params[7] = {0x1012, 0x008, 0, 0, 0, 0, 0};
    qor_file *none = nullptr;
    EXPECT_EQ(files().file_open(&none, padded("fixed").c_str(), nullptr, params),
              QOR_ERR_BAD_ARGUMENT);  // fixed records need a length

    assign("cc", "cc.txt");
    out = open("cc", 0x1012, 0x011);
    // Codes 0 to 6 put a blank, 0, -, 1, +, P or = in front of the text, so code 3 writes "1r" and
    // a newline.
    for (int32_t code = 0; code <= 6; ++code) put(out, "r", code);
    // 7 is the first code past the range. The refused record leaves nothing behind: the file read
    // next holds just the seven good lines.
    EXPECT_EQ(out->base_ops->write(out->base, "r", 1, 7), QOR_ERR_BAD_ARGUMENT);
    files().file_close(out);
    EXPECT_EQ(read("cc.txt"), " r\n0r\n-r\n1r\n+r\nPr\n=r\n");
    in = open("cc", 0x1011, 0x011);
    // Reading reverses the mapping: the lead character is taken off the text and returned as its
    // code. Starting from -1 shows up a read that never sets it.
    for (int32_t code = 0; code <= 6; ++code) {
        int32_t carriage = -1;
        EXPECT_EQ(next(in, 1024, nullptr, &carriage), "r");
        EXPECT_EQ(carriage, code);
    }
    files().file_close(in);
}

TEST_F(FileServices, PositionsReturnToTheNotedRecord) {
    write("pos.txt", "r1\nr2\nr3\n");
    assign("pos", "pos.txt");
    qor_file *in = open("pos", 0x1011, 0x201);
    qor_file_info info{};
    ASSERT_EQ(files().file_info(in, nullptr, nullptr, QOR_INFO_POSITION_SIZE, 0, &info), QOR_OK);
    // The position buffer below is a fixed eight bytes, so the test stops here if a position needs
    // another size, before note could write past it.
    ASSERT_EQ(info.position_size, 8u);
    char position[8];
    next(in, 1024);
    // Taken after r1 has been read, the position marks the record that comes next. Pointing back
    // to it from behind r3 therefore delivers r2 again.
    ASSERT_EQ(in->base_ops->note(in->base, position), QOR_OK);
    EXPECT_EQ(next(in, 1024), "r2");
    EXPECT_EQ(next(in, 1024), "r3");
    ASSERT_EQ(in->base_ops->point(in->base, position), QOR_OK);
    EXPECT_EQ(next(in, 1024), "r2");
    // An int64_t fills the same eight bytes as a position, and a negative one is refused.
    int64_t negative = -1;
    EXPECT_EQ(in->base_ops->point(in->base, &negative), QOR_ERR_BAD_POSITION);
    files().file_close(in);
}

TEST_F(FileServices, InformationByNameAndByOpenFile) {
    write("info.txt", "12345");
    assign("info", "info.txt");
    qor_file_info info{};
    ASSERT_EQ(files().file_info(nullptr, padded("info").c_str(), nullptr, QOR_INFO_ALL, 0, &info),
              QOR_OK);
    EXPECT_EQ(std::string(info.path, info.path_length), path("info.txt"));
    EXPECT_EQ(info.size, 5.0);
    EXPECT_EQ(std::string(info.device, 8), "DISK    ");
    EXPECT_EQ(info.attributes & QOR_ATTR_DIRECTORY, 0u);
    // A count from 1970 stays below this bound until 2033, so the check also tells the two
    // starting years apart.
    EXPECT_GT(info.modified, 2000000000.0);  // after 2023 in seconds since 1960
    // This mode adds to the existing file: 5 bytes, then "678" and its newline, make 9. The size
    // is asked for before the close, so it has to include data that may not have reached the disk
    // yet.
    qor_file *out = open("info", 0x1014, 0x201);
    put(out, "678");
    ASSERT_EQ(files().file_info(out, nullptr, nullptr, QOR_INFO_ALL, 0, &info), QOR_OK);
    EXPECT_EQ(info.size, 9.0);  // what was written counts
    EXPECT_EQ(info.mode_flags, 0x1014u);
    EXPECT_EQ(info.format_flags, 0x201u);
    files().file_close(out);
    // Binding a reference to a file that doesn't exist succeeds. The existence check and the
    // delete then report QOR_FILE_NOT_FOUND, while file_info returns the separate
    // QOR_ERR_FILE_NOT_FOUND. A reference that was never bound gives a third result.
    assign("missing", "missing.txt");
    EXPECT_EQ(files().fileref_file_exists(padded("missing").c_str(), nullptr), QOR_FILE_NOT_FOUND);
    EXPECT_EQ(files().file_info(nullptr, padded("missing").c_str(), nullptr, QOR_INFO_ALL, 0, &info),
              QOR_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(files().fileref_delete_file(padded("missing").c_str(), nullptr), QOR_FILE_NOT_FOUND);
    EXPECT_EQ(files().fileref_file_exists(padded("nobody").c_str(), nullptr),
              QOR_ERR_FILEREF_NOT_ASSIGNED);
}

TEST_F(FileServices, DirectoriesListEntriesAndKeepMembersInside) {
    ASSERT_EQ(mkdir(path("d").c_str(), 0777), 0);
    write("d/a.txt", "aaa");
    write("outside.txt", "secret");
    // A relative link target is resolved from the link's own directory, so from d this leads to
    // outside.txt in the scratch directory.
    ASSERT_EQ(symlink("../outside.txt", path("d/link").c_str()), 0);
    assign("dref", "d");
    qor_dir *dir = nullptr;
    ASSERT_EQ(files().dir_open(&dir, padded("dref").c_str(), nullptr), QOR_OK);
    // The cursor must start at zero and is moved on by dir_read. It ends at 2, for a.txt and link,
    // so the "." and ".." entries aren't counted.
    int32_t cursor = 0;
    char name[QOR_PATH_BUFFER_SIZE];
    size_t length = 0;
    char scratch[8];
    // Keyed by name because a directory has no promised order of entries.
    std::map<std::string, double> sizes;
    qor_file_info info{};
    qor_status status;
    while ((status = files().dir_read(&cursor, dir, name, &length, scratch, 0x19, &info)) ==
           QOR_OK)
        sizes[std::string(name, length)] = info.size;
    // Any status but QOR_OK ends the loop, so this tells a finished listing from a failed one.
    EXPECT_EQ(status, QOR_END_OF_DIRECTORY);
    EXPECT_EQ(cursor, 2);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes["a.txt"], 3.0);
    EXPECT_EQ(files().dir_has_member(dir, "a.txt", 5, "        "), QOR_OK);
    EXPECT_EQ(files().dir_has_member(dir, "link", 4, "        "), QOR_OK);
    EXPECT_EQ(files().dir_has_member(dir, "b.txt", 5, "        "), QOR_FILE_NOT_FOUND);
    // The file outside.txt does exist, so the error comes from the form of the name and not from a
    // failed search.
    EXPECT_EQ(files().dir_has_member(dir, "../outside.txt", 14, "        "),
              QOR_ERR_BAD_MEMBER_NAME);
    int32_t params[7] = {0x1012, 0x201, 0, 0, 0, 0, 0};
    qor_file *member = nullptr;
    EXPECT_EQ(files().member_open(&member, dir, "../escape.txt", 13, "        ", params),
              QOR_ERR_BAD_MEMBER_NAME);
    EXPECT_EQ(member, nullptr);
    ASSERT_EQ(files().member_open(&member, dir, "new.txt", 7, "        ", params), QOR_OK);
    // The refused close leaves the member open, so member_close must still follow, and it comes
    // before the directory is closed.
    EXPECT_EQ(files().file_close(member), QOR_ERR_BAD_ARGUMENT);  // a member closes as a member
    EXPECT_EQ(files().member_close(member), QOR_OK);
    EXPECT_EQ(files().dir_close(dir), QOR_OK);
    EXPECT_EQ(read("d/new.txt"), "");

    qor_file_info link{};
    assign("lnk", "d/link");
    ASSERT_EQ(files().file_info(nullptr, padded("lnk").c_str(), nullptr, QOR_INFO_ATTRIBUTES, 0,
                                &link),
              QOR_OK);
    // The link itself is described: following it would report a regular file. The comparison is
    // exact, so no other attribute may be set.
    EXPECT_EQ(link.attributes, static_cast<uint32_t>(QOR_ATTR_SYMLINK));
    ASSERT_EQ(files().fileref_delete_file(padded("lnk").c_str(), nullptr), QOR_OK);
    EXPECT_EQ(read("outside.txt"), "secret");  // the link went, not its target
}

TEST_F(FileServices, MakeDirectoryAndRename) {
    char out[QOR_PATH_BUFFER_SIZE];
    // The length goes in as the room in the buffer and comes back as the length of the path. It is
    // set again before each call, or the next one would be told of a buffer only as long as the
    // last path.
    size_t length = sizeof out;
    ASSERT_EQ(files().make_directory(out, &length, dir_.data(), dir_.size(), "sub", 3, 0, nullptr),
              QOR_OK);
    EXPECT_EQ(std::string(out, length), path("sub"));
    struct stat st;
    EXPECT_EQ(stat(path("sub").c_str(), &st), 0);
    length = sizeof out;
    EXPECT_EQ(files().make_directory(out, &length, dir_.data(), dir_.size(), "sub", 3, 0, nullptr),
              QOR_ERR_FILE_EXISTS);
    // The new directory must be a single plain name below the parent, so a path, a parent step and
    // an empty name are all refused.
    for (const char *bad : {"a/b", "..", ""}) {
        length = sizeof out;
        EXPECT_EQ(files().make_directory(out, &length, dir_.data(), dir_.size(), bad,
                                         std::strlen(bad), 0, nullptr),
                  QOR_ERR_BAD_MEMBER_NAME)
            << bad;
    }
    write("old", "x");
    std::string from = path("old"), to = path("sub/new");
    EXPECT_EQ(files().rename(from.data(), from.size(), to.data(), to.size(), nullptr), QOR_OK);
    EXPECT_EQ(read("sub/new"), "x");
    // The source is gone after the first rename. That is what gets reported, although the target
    // now exists.
    EXPECT_EQ(files().rename(from.data(), from.size(), to.data(), to.size(), nullptr),
              QOR_ERR_FILE_NOT_FOUND);
}

TEST_F(FileServices, RecordFilesAreMembersOfALibrary) {
    // The library "work" is looked up in this directory. The setting isn't part of the fixture, so
    // the test replaces it at its end, before TearDown deletes the directory.
    qor::data::set_work_directory(dir_);
    qor_recfile_request request{};
    // Library and type are blank-padded to eight bytes without a terminator, while the member name
    // is measured by member_length.
    std::memcpy(request.library, "work    ", 8);
    std::memcpy(request.member, "notes", 5);
    request.member_length = 5;
    std::memcpy(request.type, "TXT     ", 8);
    request.mode = 0x2;
    // recfile_open receives the address of the caller's object and stores the handle in it, here
    // in its one field.
    struct {
        qor_recfile *handle;
    } object{nullptr};
    ASSERT_EQ(files().recfile_open(&object, &request), QOR_OK);
    ASSERT_NE(object.handle, nullptr);
    EXPECT_EQ(files().recfile_write(object.handle, "0123456789", 10), QOR_OK);
    EXPECT_EQ(files().recfile_close(object.handle, 1), QOR_OK);
    // The file name is the member and the type in lower case, and the ten bytes are stored with no
    // newline added.
    EXPECT_EQ(read("notes.txt"), "0123456789");

    request.mode = 0x1;
    ASSERT_EQ(files().recfile_open(&object, &request), QOR_OK);
    char buffer[16];
    EXPECT_EQ(files().recfile_read(object.handle, buffer, 4), QOR_OK);
    int32_t at = -1;
    EXPECT_EQ(files().recfile_note(object.handle, &at), QOR_OK);
    // The position is a byte offset: four bytes have been read, so it is 4.
    EXPECT_EQ(at, 4);
    // Six bytes remain, and a request for ten reports the end of the data instead of a short
    // success. The file can still be repositioned and read afterwards.
    EXPECT_EQ(files().recfile_read(object.handle, buffer, 10), QOR_END_OF_DATA);
    EXPECT_EQ(files().recfile_point(object.handle, 2), QOR_OK);
    EXPECT_EQ(files().recfile_read(object.handle, buffer, 3), QOR_OK);
    EXPECT_EQ(std::string(buffer, 3), "234");
    EXPECT_EQ(files().recfile_point(object.handle, -1), QOR_ERR_BAD_POSITION);
    files().recfile_close(object.handle, 1);

    // Five bytes are copied to overwrite all of "notes", but the length of 4 leaves out the blank,
    // so the member is "../x".
    std::memcpy(request.member, "../x ", 5);
    request.member_length = 4;
    EXPECT_EQ(files().recfile_open(&object, &request), QOR_ERR_BAD_FILE_SPEC);
    // The member is made valid again, so that the unknown library is the one thing wrong with the
    // request.
    std::memcpy(request.library, "nolib   ", 8);
    std::memcpy(request.member, "notes", 5);
    request.member_length = 5;
    EXPECT_EQ(files().recfile_open(&object, &request), QOR_ERR_LIBREF_UNKNOWN);
    qor::data::set_work_directory("");
}

TEST_F(FileServices, RecordFilesNeverNameTheDataEnginesMembers) {
    // The data engine keeps data sets, views and catalogs as name.qdat,
    // name.qview and name.qcat: a record file of such a type is refused and
    // the member's file is left as it was.
    qor::data::set_work_directory(dir_);
    write("people.qdat", "member bytes");
    // The mixed spellings show that the refusal ignores case. No file exists for the view and the
    // catalog, so it depends on the type alone and not on what is on disk.
    for (const char *type : {"QDAT    ", "qview   ", "QCat    "}) {
        SCOPED_TRACE(type);
        qor_recfile_request request{};
        std::memcpy(request.library, "work    ", 8);
        std::memcpy(request.member, "people", 6);
        request.member_length = 6;
        std::memcpy(request.type, type, 8);
        // The same mode let the previous test write its file, so an accepted open could have
        // changed people.qdat; its bytes are compared after the loop.
        request.mode = 0x2;
        struct {
            qor_recfile *handle;
        } object{nullptr};
        EXPECT_EQ(files().recfile_open(&object, &request), QOR_ERR_MEMBER_TYPE);
        EXPECT_EQ(object.handle, nullptr);
    }
    EXPECT_EQ(read("people.qdat"), "member bytes");
    qor::data::set_work_directory("");
}

}  // namespace
