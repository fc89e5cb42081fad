// Opening and closing members: passwords, the work file of every writer
// (a new file for output, a copy of the member for U and V), and the atomic
// replacement at close.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>

#include "data/libraries.h"
#include "data/member.h"
#include "data/member_locks.h"
#include "data/names.h"
#include "data/passwords.h"
#include "data/session_link.h"
#include "data/status_texts.h"
#include "data/write_failure.h"
#include "data/views.h"
#include "expr/dates.h"
#include "kernel/host.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

// Opens members and closes them so that a writer's changes appear all at once. open_member
// resolves the path, takes the writer's hold, lets open_new or open_existing prepare the header
// and work file, then applies the options, sizes the record and compiles the where clause. A
// writer works on a temporary file beside the member, named only after the passwords have passed.
// close_member flushes it, writes the header, syncs and renames it over the member, or unlinks it
// when something failed. A late failure in open_member also ends in close_member, with failed set.
std::atomic<uint64_t> g_temporary_counter{0};

// A temporary file beside the member: a dot name the member list skips.
std::string temporary_path(const std::string &path) {
    // The name carries the process id, by which remove_stale_temporaries tells the owner, and a
    // counter that keeps two files of one process apart: /lib/a.dat in process 812 gives
    // /lib/.a.dat.812.1.tmp first. It must share the member's directory, since rename cannot cross
    // file systems.
    size_t slash = path.rfind('/');
    std::string dir = path.substr(0, slash + 1);
    std::string base = path.substr(slash + 1);
    return dir + "." + base + "." + std::to_string(::getpid()) + "." +
           std::to_string(++g_temporary_counter) + ".tmp";
}

// Temporary files of this member left by processes that no longer run
// (an output cut short by a crash) are removed before a new one is made.
void remove_stale_temporaries(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string dir = path.substr(0, slash + 1);
    std::string prefix = "." + path.substr(slash + 1) + ".";
    DIR *d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent *entry = ::readdir(d)) {
        std::string_view name = entry->d_name;
        if (name.substr(0, prefix.size()) != prefix || name.size() < prefix.size() + 5 ||
            name.substr(name.size() - 4) != ".tmp")
            continue;
        std::string_view rest = name.substr(prefix.size());
        // Reads the digits up to the next dot. For a member /lib/a the file .a.dat.812.1.tmp also
        // matches the prefix, but "dat" is no number, gives 0 and is left alone.
        long pid = std::strtol(std::string(rest.substr(0, rest.find('.'))).c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 sends nothing and only asks whether the process exists. A running process of
        // another user gives EPERM, not ESRCH, so its file stays.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlink((dir + std::string(name)).c_str());
    }
    ::closedir(d);
}

// Copies everything from `in` to `out`: in the kernel where it can (a
// clone on file systems that share blocks), else through a buffer. The
// system's error number, 0 on success.
int copy_contents(int in, int out) {
    for (;;) {
        // Null offsets make the call use and advance the files' own positions, which is what lets
        // the buffered loop below take over midway.
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (n == 0) return 0;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // The kernel cannot copy these files: the rest goes through a
        // buffer, from where both offsets stand.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        return errno;
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : 0;
        // A short write is followed by one that reports why.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return w < 0 ? errno : ENOSPC;
            done += w;
        }
    }
}

// Copies a member file to a new file `to`; on failure `to` is gone and
// `error_number` holds the system's reason.
qor_status copy_file(const std::string &from, const std::string &to, int &error_number) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error_number = errno;
        // A missing member gets its own code, which open_existing passes on without calling
        // fail_write.
        return errno == ENOENT ? QOR_ERR_MEMBER_NOT_FOUND : QOR_ERR_IO;
    }
    // O_EXCL refuses a name already in use. That failure returns without unlinking, as the file
    // there was not made by this call.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        error_number = errno;
        ::close(in);
        return QOR_ERR_IO;
    }
    error_number = copy_contents(in, out);
    ::close(in);
    // close can report a write error held back until now, but an earlier error is the one kept.
    if (::close(out) != 0 && error_number == 0) error_number = errno;
    if (error_number == 0) return QOR_OK;
    ::unlink(to.c_str());
    return QOR_ERR_IO;
}

// A password check: none set passes; a set one needs the given password
// or the ALTER password.
qor_status check_password(const PasswordHash &stored, const PasswordHash &alter,
                          const std::optional<std::string> &given,
                          const std::optional<std::string> &given_alter) {
    if (!stored.present) return QOR_OK;
    if (given_alter && alter.present && password_matches(alter, *given_alter)) return QOR_OK;
    if (given && password_matches(stored, *given)) return QOR_OK;
    // Giving no password at all is told apart from giving one that does not match.
    if (!given && !given_alter) return QOR_ERR_PASSWORD_REQUIRED;
    return QOR_ERR_PASSWORD_INVALID;
}

qor_status check_passwords(const MemberHeader &h, Access access, const qor_open_options &o) {
    // The READ password is asked for whatever the access. A member with READ and WRITE set cannot
    // be opened for update with the WRITE password alone; the ALTER password, if one is set,
    // passes both checks.
    qor_status status = check_password(h.read, h.alter, o.read_password, o.alter_password);
    if (status != QOR_OK || access == Access::input) return status;
    if (access == Access::update)
        return check_password(h.write, h.alter, o.write_password, o.alter_password);
    // Replacing a member is an alteration; without an ALTER password the
    // WRITE password guards it.
    if (h.alter.present) return check_password(h.alter, h.alter, o.alter_password, std::nullopt);
    return check_password(h.write, h.alter, o.write_password, o.alter_password);
}

int find_stored(const MemberHeader &h, std::string_view name) {
    for (size_t i = 0; i < h.variables.size(); ++i)
        if (same_name(h.variables[i].name, name)) return static_cast<int>(i);
    return -1;
}

qor_status variable_not_found(const Member &m, std::string_view name, const char *option) {
    return named(QOR_ERR_VARIABLE_NOT_FOUND, "The variable " + upper(name) + " of " + option +
                                                 " is not on the data set " + m.libref + "." +
                                                 m.name + ".");
}

// KEEP= and DROP= must name variables the member has.
qor_status check_variable_lists(const Member &m) {
    // Run by open_existing alone, since a new member has no variables at open. The names are those
    // stored, so a RENAME= pair is checked by its old name.
    for (const auto *list : {&m.options.keep, &m.options.drop})
        if (*list)
            for (const std::string &name : **list)
                if (find_stored(m.header, name) < 0)
                    return variable_not_found(m, name, list == &m.options.keep ? "KEEP=" : "DROP=");
    for (const auto &pair : m.options.rename)
        if (find_stored(m.header, pair.first) < 0)
            return variable_not_found(m, pair.first, "RENAME=");
    return QOR_OK;
}

// SORTEDBY= as variable numbers of the stored member.
qor_status apply_sortedby(Member &m) {
    if (!m.options.sortedby) return QOR_OK;
    std::vector<int32_t> keys;
    for (const std::string &entry : *m.options.sortedby) {
        bool descending = !entry.empty() && entry[0] == '-';
        std::string_view name = descending ? std::string_view(entry).substr(1) : entry;
        int found = -1;
        // Names are looked up as the view shows them, and visible turns the match into a stored
        // position. rebuild_view or fix_layout must therefore have run before.
        for (size_t i = 0; i < m.visible.size(); ++i)
            if (same_name(m.visible_names[i], name)) found = m.visible[i];
        if (found < 0) return variable_not_found(m, name, "SORTEDBY=");
        // Numbers start at 1 so that the sign can carry the direction: -Age, with Age stored
        // third, becomes -3.
        keys.push_back(descending ? -(found + 1) : found + 1);
    }
    // Replaced only after every name was found, so a failure keeps the earlier keys; an empty list
    // clears the sort information.
    m.header.sort_keys = std::move(keys);
    m.header.sort_flags = m.header.sort_keys.empty() ? 0 : QOR_SORT_WEAK;
    m.header.sort_sequence = m.header.sort_keys.empty() ? "" : "ASCII";
    return QOR_OK;
}

qor_status open_existing(Member &m) {
    bool writable = m.access == Access::update;
    if (writable) {
        // Check the passwords on the member itself before copying it.
        MemberHeader probe;
        MemberFile check;
        // This check has a header and file object of its own, so a refusal comes before m or the
        // disk is changed.
        qor_status status = check.open(m.path, false, probe, 4096);
        if (status != QOR_OK) return status;
        status = check_passwords(probe, m.access, m.options);
        if (status != QOR_OK) return status;
        check.close();
        m.existed = true;
        remove_stale_temporaries(m.path);
        m.work_path = temporary_path(m.path);
        int error_number = 0;
        status = copy_file(m.path, m.work_path, error_number);
        if (status == QOR_ERR_IO) fail_write(m, WriteStep::write, error_number, status);
        if (status != QOR_OK) {
            m.work_path.clear();
            return status;
        }
    } else {
        // A reader uses the member itself. The rename at a writer's close gives the name to a new
        // file, and a reader already open goes on with the old one.
        m.work_path = m.path;
    }
    qor_status status = m.file.open(m.work_path, writable, m.header, m.buffer_bytes);
    if (status == QOR_OK && m.header.member_type != "DATA") status = QOR_ERR_MEMBER_TYPE;
    if (status == QOR_OK) status = check_passwords(m.header, m.access, m.options);
    if (status == QOR_OK) status = check_variable_lists(m);
    if (status != QOR_OK) {
        m.file.close();
        // For a reader work_path is the member's own path and must not be unlinked.
        if (writable) ::unlink(m.work_path.c_str());
        m.work_path.clear();
    }
    return status;
}

qor_status open_new(Member &m) {
    // An existing member may be guarded against replacement.
    MemberHeader old;
    MemberFile probe;
    if (probe.open(m.path, false, old, 4096) == QOR_OK) {
        qor_status status = check_passwords(old, Access::output, m.options);
        if (status != QOR_OK) return status;
    }
    probe.close();
    m.existed = ::access(m.path.c_str(), F_OK) == 0;
    m.header = MemberHeader{};
    if (kernel::Host::exists()) m.header.encoding = kernel::Host::current().session().encoding;
    m.header.created = m.header.modified = now_datetime();
    if (m.options.read_password) m.header.read = hash_password(*m.options.read_password);
    if (m.options.write_password) m.header.write = hash_password(*m.options.write_password);
    if (m.options.alter_password) m.header.alter = hash_password(*m.options.alter_password);
    // The library must take the new file; better to know now than at close.
    std::string directory = m.path.substr(0, m.path.rfind('/') + 1);
    if (::access(directory.c_str(), W_OK | X_OK) != 0) return QOR_ERR_IO;
    remove_stale_temporaries(m.path);
    // Only the name is chosen here. The file is made by fix_layout once the variables are known,
    // at the first append or at close.
    m.work_path = temporary_path(m.path);
    m.flags |= QOR_MEMBER_NO_READ;
    return QOR_OK;
}

std::string data_set_name(const Member &m) { return m.libref + "." + m.name; }

void tell_reads(Member &m) {
    SessionLink *link = session_link();
    if (!link || !m.read_from || m.failed) return;
    MemberActivity activity;
    const std::string name = data_set_name(m);
    activity.data_set = name;
    // The longest pass counts, the running one included: passes of 100 and then 40 reads report
    // 100.
    activity.observations = m.pass_reads > m.most_reads ? m.pass_reads : m.most_reads;
    link->member_read(activity);
}

void tell_written(const Member &m) {
    SessionLink *link = session_link();
    if (!link) return;
    MemberActivity activity;
    const std::string name = data_set_name(m);
    activity.data_set = name;
    // Deleting marks a record without lowering records, so 10 stored with 3 deleted are reported
    // as 7.
    activity.observations = static_cast<int64_t>(m.header.records - m.header.deleted);
    activity.variables = static_cast<int32_t>(m.header.variables.size());
    activity.created = m.access == Access::output;
    link->member_written(activity);
}

}  // namespace

double now_datetime() {
    using namespace std::chrono;
    double unix_seconds =
        duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
    return expr::datetime_from_unix(unix_seconds);
}

qor_status open_member(qor_open_request &request, Member *&out) {
    out = nullptr;
    auto m = std::make_unique<Member>();
    std::string_view libref = field_text(request.libref, sizeof request.libref);
    std::string_view name = name_text(request.member);
    std::string_view type = field_text(request.member_type, sizeof request.member_type);
    if (libref.empty()) libref = "WORK";
    std::string view_path;
    if (opens_view(request, view_path)) return open_view(request, view_path, out);
    if (type.empty()) type = "DATA";
    if (!same_name(type, "DATA")) return QOR_ERR_MEMBER_TYPE;
    bool creates = (request.mode & QOR_OPEN_ACCESS_MASK) == 2;
    qor_status status = resolve_member_path(libref, name, type, m->path,
                                            creates ? PathUse::new_member : PathUse::existing);
    if (status == QOR_ERR_LIBREF_UNKNOWN)
        return named(status, "The library reference " + upper(libref) + " is not assigned.");
    if (status != QOR_OK) return status;
    m->libref = upper(libref);
    m->name = upper(name);
    m->mode_word = request.mode;
    switch (request.mode & QOR_OPEN_ACCESS_MASK) {
    case 1: m->access = Access::input; break;
    case 2: m->access = Access::output; break;
    case 8:
        m->access = Access::update;
        m->versioned = (request.mode & QOR_OPEN_VERSIONED_BIT) != 0;
        break;
    default: return QOR_ERR_OPEN_MODE;
    }
    if (request.options) m->options = *request.options;
    if (request.buffer_kib > 0 && request.buffer_kib <= 65536)
        m->buffer_bytes = static_cast<size_t>(request.buffer_kib) * 1024;
    if (m->access != Access::input) {
        // Taken before the member is probed or copied, so that no other holder can replace it
        // between the copy and the rename. A failing return below gives it back when the Member is
        // destroyed.
        status = m->writer.take(m->path);
        if (status != QOR_OK) {
            std::string text = open_failure_text(status, m->libref + "." + m->name);
            return text.empty() ? status : named(status, std::move(text));
        }
    }

    status = m->access == Access::output ? open_new(*m) : open_existing(*m);
    if (status != QOR_OK) {
        std::string text = open_failure_text(status, m->libref + "." + m->name);
        return text.empty() ? status : named(status, std::move(text));
    }

    if (m->options.label && m->access != Access::input) m->header.label = *m->options.label;
    if (m->options.type && m->access != Access::input) m->header.type = *m->options.type;
    // An input takes the session's FIRSTOBS and OBS where it gives neither.
    if (m->access == Access::input && session_link()) {
        m->first_obs = session_link()->first_observation();
        m->last_obs = session_link()->last_observation();
    }
    if (m->options.firstobs) m->first_obs = *m->options.firstobs;
    if (m->options.obs) m->last_obs = *m->options.obs;
    // The order matters: the view needs the header filled by the open, and clear_buffer writes
    // into a record that must already have its size, one byte more than the values for the marker.
    rebuild_view(*m);
    m->record.assign(m->header.record_length + 1, 0);
    m->read_limit = m->header.records;
    clear_buffer(*m);
    // An output has no variables yet; close_member applies its SORTEDBY=.
    if (m->access == Access::update) status = apply_sortedby(*m);
    if (status == QOR_OK && m->options.where && m->access != Access::output) {
        std::unique_ptr<WhereClause> clause;
        status = compile_where(*m->options.where, clause);
        if (status == QOR_OK) status = apply_where(*m, std::move(clause), true);
    }
    if (status != QOR_OK) {
        Member *raw = m.release();
        // close_member frees the member and, seeing failed, removes a writer's work file instead
        // of renaming it.
        raw->failed = true;
        close_member(raw);
        return status;
    }
    m->ops = member_ops();
    // The member has its copy of the options; the request needs them no more.
    delete request.options;
    // Cleared so that the request no longer points at freed options. When a step above fails, they
    // stay with the request.
    request.options = nullptr;
    out = m.release();
    return QOR_OK;
}

// Takes ownership: the member is freed even when an error is returned. Its writer's hold ends with
// it, after the rename, so the next writer starts from the replaced member.
qor_status close_member(Member *m) {
    if (!m) return QOR_ERR_BAD_ARGUMENT;
    std::unique_ptr<Member> owned(m);
    tell_reads(*m);
    // An input's work_path is the member itself, so it must leave before the rename and unlink
    // below.
    if (m->access == Access::input) {
        m->file.close();
        return QOR_OK;
    }
    qor_status status = QOR_OK;
    qor_status sort_status = QOR_OK;
    if (!m->failed) {
        if (m->access == Access::output) {
            // An output closed without an append gets its file here; after an append the call does
            // nothing. It has to come before apply_sortedby, whose numbers refer to the stored
            // variables.
            status = fix_layout(*m);
            // A SORTEDBY= naming no variable costs the sort information,
            // never the observations.
            if (status == QOR_OK) sort_status = apply_sortedby(*m);
        }
        m->header.modified = now_datetime();
        if (status == QOR_OK && m->file.is_open()) {
            // Every appended record, then the header, then to the disk.
            status = m->file.flush();
            if (status == QOR_OK) status = m->file.write_header(m->header);
            // The new contents must be on disk before the rename, or a crash could leave the
            // member's name on an unfinished file.
            if (status == QOR_OK) status = m->file.sync();
            if (status != QOR_OK) fail_write(*m, WriteStep::write, m->file.error_number(), status);
        }
    }
    if (m->file.close() != QOR_OK && !m->failed)
        fail_write(*m, WriteStep::write, m->file.error_number(), QOR_ERR_IO);
    if (!m->work_path.empty()) {
        if (status == QOR_OK && !m->failed &&
            std::rename(m->work_path.c_str(), m->path.c_str()) != 0)
            fail_write(*m, WriteStep::replace, errno, QOR_ERR_IO);
        // The old member is untouched on this path, as only a successful rename replaces it.
        if (status != QOR_OK || m->failed) ::unlink(m->work_path.c_str());
    }
    if (m->failed) return QOR_ERR_IO;
    if (status == QOR_OK) tell_written(*m);
    // A failed SORTEDBY= is returned although the member was replaced and its observations are
    // stored.
    return status == QOR_OK ? sort_status : status;
}

}  // namespace qor::data
