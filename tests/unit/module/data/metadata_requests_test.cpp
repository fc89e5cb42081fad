// vupacore against a metadata family of the test's own: one connection per
// state, made by the first init that succeeds and closed with the state;
// every response handed back; failures written as the plain lines they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorhost/metadata.h"
#include "qorhost/status.h"
#include "support/fake_kernel.h"

using fake::block;

namespace {

// Scripted results and counters for one test. A status of 0 means success. response owns the text
// that a request points into, so it must stay unchanged until that request is released.
struct FakeService {
    qor_status connect_status = 0;
    qor_status send_status = 0;
    int connects = 0, releases = 0, closes = 0;
    std::vector<std::string> requests;
    std::string response;
};

// The callbacks below are plain functions that receive no test object, so they reach the running
// test's service through this pointer.
FakeService *service = nullptr;

qor_status send(qor_metadata_connection *, qor_metadata_request *r) {
    // Recorded before the status is looked at, so a request that fails still counts as sent. Only
    // a successful send fills in the response.
    service->requests.emplace_back(r->text, r->length);
    if (service->send_status != 0) return service->send_status;
    service->response = "answer to " + service->requests.back();
    r->response = service->response.data();
    r->response_length = service->response.size();
    return 0;
}

void release(qor_metadata_connection *, qor_metadata_request *r) {
    ++service->releases;
    r->response = nullptr;
    r->response_length = 0;
}

void close_connection(qor_metadata_connection *) {
    ++service->closes;
}

const qor_metadata_connection_ops kOps = {send, release, close_connection};
qor_metadata_connection the_connection = {&kOps};

// A failure leaves the caller with a null connection. Attempts are counted whether or not they
// succeed.
qor_status connect(qor_session *handle, qor_metadata_connection **out, uint32_t) {
    ++service->connects;
    EXPECT_NE(handle, nullptr) << "the connection is made for the current submission handle";
    *out = service->connect_status == 0 ? &the_connection : nullptr;
    return service->connect_status;
}

const qor_metadata_routines kRoutines = {connect};

class MetadataRequests : public ::testing::Test {
  protected:
    // The routines are installed before a test runs its first step, so the state finds them at its
    // first init.
    MetadataRequests() {
        service = &fake_;
        k_.kernel.metadata = &kRoutines;
    }
    // The order matters: closing the connection goes through service, so the state must end before
    // the pointer is cleared. Leaving it to the kernel's own destructor would be too late, as that
    // runs after this body.
    ~MetadataRequests() override {
        terminate();  // the state's connection is closed while the service still exists
        service = nullptr;
    }
    bool logged(const std::string &line) const {
        for (const std::string &l : k_.log)
            if (l == line) return true;
        return false;
    }
    // Bit 8 of the flags ends the Lua state, and with it the connection.
    void terminate() {
        fake::StepInput input;
        input.flags = 1u << 8;
        k_.run_step(input);
    }

    FakeService fake_;
    fake::Kernel k_;
};

// Of two arguments the second is the one sent, so "ignored" never reaches the service. The number
// 42 goes out as text.
TEST_F(MetadataRequests, ASecondInitKeepsTheConnectionAndTheStateClosesIt) {
    ASSERT_EQ(k_.run_step(block("print('first', vupacore.init())\n"
                                "print('second', vupacore.init())\n"
                                "print(vupacore.dorequest('ignored', 'sent'))\n")),
              0);
    // The connection outlives its step: init here gives 0 and the connect count stays at 1.
    EXPECT_EQ(k_.run_step(block("print(vupacore.init(), vupacore.dorequest(42))")), 0);
    EXPECT_EQ(fake_.connects, 1);
    EXPECT_EQ(fake_.requests, (std::vector<std::string>{"sent", "42"}));
    EXPECT_EQ(fake_.releases, 2);
    for (const char *line : {"first    0", "second    0", "answer to sent", "0    answer to 42"})
        EXPECT_TRUE(logged(line)) << line;
    EXPECT_EQ(fake_.closes, 0);
    terminate();
    EXPECT_EQ(fake_.closes, 1);
    // A new state connects again.
    EXPECT_EQ(k_.run_step(block("print('new', vupacore.dorequest('x'), vupacore.init())")), 0);
    EXPECT_TRUE(logged("new    nil    0"));
    EXPECT_EQ(fake_.connects, 2);
}

TEST_F(MetadataRequests, AFailedInitIsWrittenAndTriedAgainLater) {
    fake_.connect_status = QOR_ERR_METADATA_UNREACHABLE;
    ASSERT_EQ(k_.run_step(block("print('init', vupacore.init())\n"
                                "print('request', vupacore.dorequest('x'))\n"
                                "print('again', vupacore.init())\n")),
              0);
    // A failed init leaves nothing behind that would stop a retry, so both calls reached connect.
    EXPECT_EQ(fake_.connects, 2);
    EXPECT_TRUE(fake_.requests.empty()) << "no request goes out without a connection";
    const std::string rc = std::to_string(QOR_ERR_METADATA_UNREACHABLE);
    for (const std::string &line :
         {"Default VUPA connection request failed with rc " + rc, "init    " + rc,
          std::string("request    nil"), "again    " + rc})
        EXPECT_TRUE(logged(line)) << line;
    // The same state recovers once the service answers; no new state is needed.
    fake_.connect_status = 0;
    EXPECT_EQ(k_.run_step(block("print('later', vupacore.init())")), 0);
    EXPECT_TRUE(logged("later    0"));
}

// The service fills in no response here, yet release is still called once for the request.
TEST_F(MetadataRequests, AFailedRequestGivesNilAndItsResponseIsStillReleased) {
    fake_.send_status = QOR_ERR_METADATA_LOST;
    ASSERT_EQ(k_.run_step(block("vupacore.init()\nprint('request', vupacore.dorequest('x'))")), 0);
    EXPECT_TRUE(logged("DoRequest failed with rc " + std::to_string(QOR_ERR_METADATA_LOST)));
    EXPECT_TRUE(logged("request    nil"));
    EXPECT_EQ(fake_.releases, 1);
}

// With no argument the error names the first position; with a table as the second argument it
// names that one. Both are raised before anything is sent.
TEST_F(MetadataRequests, ARequestThatIsNotTextIsAnArgumentError) {
    ASSERT_EQ(k_.run_step(block("vupacore.init()\n"
                                "print(pcall(vupacore.dorequest))\n"
                                "print(pcall(vupacore.dorequest, 'a', {}))\n")),
              0);
    EXPECT_TRUE(logged("false    bad argument #1 to 'vupacore.dorequest' (expecting string)"));
    EXPECT_TRUE(logged("false    bad argument #2 to 'vupacore.dorequest' (expecting string)"));
    EXPECT_TRUE(fake_.requests.empty());
}

// Uses its own kernel because the fixture would install the routines. The absent family is
// reported through the same log line as a refused connection, with the not-supported status.
TEST(MetadataRequestsWithoutService, InitFailsWhenTheHostOffersNoMetadataFamily) {
    fake::Kernel k;
    k.kernel.metadata = nullptr;
    ASSERT_EQ(k.run_step(block("print('init', vupacore.init())")), 0);
    const std::string rc = std::to_string(QOR_ERR_NOT_SUPPORTED);
    bool line = false, result = false;
    for (const std::string &l : k.log) {
        line = line || l == "Default VUPA connection request failed with rc " + rc;
        result = result || l == "init    " + rc;
    }
    EXPECT_TRUE(line);
    EXPECT_TRUE(result);
}

}  // namespace
