// orbalt-smtpserver as scripts/run starts it: its stdout line and port file, a greeting on both
// ports, a clean exit on SIGTERM, and the usage exit on missing arguments.
#include "tests/support/DovecotServer.h"
#include "tests/support/RawMailClient.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace smtpserver {
namespace {

using testsupport::DovecotServer;

std::uint16_t field(const std::string& json, const std::string& name)
{
    // The search includes the opening quote, so "tls" does not match inside "starttls".
    const std::size_t at = json.find("\"" + name + "\":");
    // The value starts after the name, two quotes and a colon: for "tls" that is 3 + 3 = 6
    // characters on. atoi() stops at the first character that is no digit. A missing field gives
    // 0, which the test refuses as a port.
    return at == std::string::npos
        ? 0
        : static_cast<std::uint16_t>(std::atoi(json.c_str() + at + name.size() + 3));
}

TEST(SmtpServerMainTest, PrintsItsPortsServesAndStopsOnSigterm)
{
    DovecotServer* mail = DovecotServer::shared();
    ASSERT_TRUE(mail) << DovecotServer::sharedFailure();
    // mkdtemp() writes the final name over the X's, so this must be a writable array.
    char folder[] = "/tmp/orbalt-smtp-main-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    const std::string portFile = std::string(folder) + "/smtp.port";
    std::vector<std::string> args { SMTPSERVER_EXECUTABLE, "--tls-cert",
        mail->certDir() + "/server.pem", "--tls-key", mail->certDir() + "/server.key",
        "--passwd-file", mail->passwdFile(), "--lmtp-port", std::to_string(mail->lmtpPort()),
        "--port-file", portFile };
    // execv() needs mutable pointers ended by a null one. They point into `args`, which must not
    // change after this, and are made before the fork so that the child has nothing left to
    // allocate.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // In the child, stdout is moved onto the pipe first; closing every descriptor from 3 up would
    // otherwise take the pipe's write end with it. The exit code 127 marks a failed exec.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The line comes once both ports serve and the port file is written: the barrier.
    std::string line;
    char c;
    pollfd p { out[0], POLLIN, 0 };
    // Read byte by byte to stop exactly at the newline. Each byte has ten seconds to come, and if
    // the server dies the read returns 0, as the parent has closed its own write end.
    while ((line.empty() || line.back() != '\n') && ::poll(&p, 1, 10000) > 0
        && ::read(out[0], &c, 1) == 1)
        line += c;
    ::close(out[0]);
    ASSERT_FALSE(line.empty());
    const std::uint16_t tls = field(line, "tls"), starttls = field(line, "starttls");
    EXPECT_NE(tls, 0);
    EXPECT_NE(starttls, 0);

    struct stat info { };
    ASSERT_EQ(::stat(portFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(portFile);
    std::stringstream written;
    written << in.rdbuf();
    // The file holds the same text as the printed line, down to the newline.
    EXPECT_EQ(written.str(), line);

    testsupport::RawMailClient direct(mail->caFile());
    ASSERT_TRUE(direct.connectTls(tls)) << direct.tlsError();
    const auto greeting = direct.smtpReply();
    ASSERT_TRUE(greeting);
    // The space after the code marks the last line of a reply; earlier lines carry a hyphen there.
    EXPECT_EQ(greeting->back().substr(0, 4), "220 ");
    testsupport::RawMailClient clear(mail->caFile());
    ASSERT_TRUE(clear.connect(starttls));
    ASSERT_TRUE(clear.smtpReply());
    EXPECT_EQ(
        clear.smtpCommand("STARTTLS").value_or(std::vector<std::string> {}).back().substr(0, 3),
        "503");  // STARTTLS before EHLO

    ::kill(pid, SIGTERM);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A process killed by the signal would fail here, so this shows that the server caught SIGTERM
    // and ended by itself.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::filesystem::remove_all(folder);
}

TEST(SmtpServerMainTest, MissingSettingsExitWithUsage)
{
    // In turn: no options, only some of the required ones, a port that is no number, and an option
    // without its value.
    for (const std::vector<std::string>& args : { std::vector<std::string> {},
             std::vector<std::string> { "--tls-cert", "a.pem", "--tls-key", "a.key" },
             std::vector<std::string> { "--lmtp-port", "seventy" },
             std::vector<std::string> { "--tls-cert" } }) {
        std::vector<std::string> argv { SMTPSERVER_EXECUTABLE };
        argv.insert(argv.end(), args.begin(), args.end());
        const testsupport::ProcessResult result = testsupport::runProcess(argv);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find("usage: orbalt-smtpserver"), std::string::npos);
    }
}

}  // namespace
}  // namespace smtpserver
