// SPDX-License-Identifier: GPL-3.0-or-later
// New files: a save lands even when its name is taken at the last moment,
// links are never followed, the umask and the name's bytes are kept, and no
// temporary file outlives a failure or a signal.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "export/FileNameCodec.h"
#include "export/NewFile.h"
#include "tests/support/QtPrinters.h"

namespace {

// Every name in `folder`, hidden ones included, as raw bytes.
QList<QByteArray> namesIn(const QString& folder) {
    QList<QByteArray> names;
    DIR* dir = ::opendir(FileName::encode(folder).constData());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir))
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names << QByteArray(entry->d_name);
    ::closedir(dir);
    // readdir gives names in no set order, so they are sorted to compare with a literal list.
    // Bytes decide: "records-2.csv" comes before "records.csv" because '-' is 0x2d and '.' is
    // 0x2e.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as "<missing>", which keeps it apart from a file that exists
// but is empty.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes the callback that writeNewFile calls with its open file. It holds its own copy of the
// content, so it may outlive the argument, and it reports success only when write took every byte.
auto writing(const QByteArray& content) {
    return [content](QFileDevice& out) { return out.write(content) == content.size(); };
}

// Each test gets its own empty folder, deleted with the fixture, so whatever namesIn finds there
// was made by that test.
class NewFile : public ::testing::Test {
  protected:
    QString path(const char* name) const { return dir.path() + '/' + QString::fromUtf8(name); }
    QTemporaryDir dir;
};

TEST_F(NewFile, NameTakenAtTheMoveGoesToTheNextFreeName) {
    // Another save lands on the name while this one is being written.
    const QString wanted = path("records.csv");
    // The name is free when writeNewFile starts and taken once this callback returns: `other` is
    // closed by its destructor on the way out. A check for a free name made only at the start
    // would therefore overwrite the other save.
    const SavedFile saved = writeNewFile(wanted, [&](QFileDevice& out) {
        QFile other(wanted);
        other.open(QIODevice::WriteOnly);
        other.write("the other save");
        return out.write("mine") == 4;
    });
    EXPECT_EQ(saved.error, QString());
    EXPECT_EQ(saved.path, path("records-2.csv"));
    EXPECT_EQ(contentOf(wanted), "the other save");
    EXPECT_EQ(contentOf(saved.path), "mine");
    // Exactly these two names: a leftover temporary file would show up as a third.
    EXPECT_EQ(namesIn(dir.path()), QList<QByteArray>({"records-2.csv", "records.csv"}));
}

TEST_F(NewFile, ADanglingLinkIsATakenNameAndIsNeverFollowed) {
    const QString nowhere = path("nowhere.csv");
    // The link's target does not exist, so a test that follows links, as QFile::exists does, would
    // call x.csv free. nameTaken has to look at the link itself.
    ASSERT_EQ(::symlink(FileName::encode(nowhere).constData(),
                        FileName::encode(path("x.csv")).constData()),
              0);
    EXPECT_TRUE(nameTaken(path("x.csv")));
    EXPECT_TRUE(checkNewFile(path("x.csv")).contains("already exists"));
    EXPECT_EQ(nextFreeName(path("x.csv")), path("x-2.csv"));

    const SavedFile saved = writeNewFile(path("x.csv"), writing("data"));
    EXPECT_EQ(saved.path, path("x-2.csv"));
    EXPECT_FALSE(QFile::exists(nowhere)) << "the link's target was not made";
    EXPECT_TRUE(QFileInfo(path("x.csv")).isSymLink());
}

TEST_F(NewFile, PermissionsFollowTheUmask) {
    // Each mode is 0666 with the mask's bits cleared, for example 0666 & ~027 = 0640.
    for (const auto& [mask, mode] : {std::pair{022, 0644}, {027, 0640}, {077, 0600}}) {
        // The umask belongs to the whole process, so it is put back right after the save, before
        // an assertion can leave the test.
        const mode_t old = ::umask(mask);
        const SavedFile saved = writeNewFile(path("m.csv"), writing("x"));
        ::umask(old);
        struct stat st;
        ASSERT_EQ(::stat(FileName::encode(saved.path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode_t(mode)) << "umask " << std::oct << mask;
        // Frees m.csv again for the next mask.
        QFile::remove(saved.path);
    }
}

TEST_F(NewFile, TheNameIsKeptByteForByte) {
    // The bytes ff and fe never occur in UTF-8, so a plain fromUtf8 would lose them; the rest of
    // the name is valid UTF-8, which makes it a mixed name.
    const QByteArray name = "\xff\xfe r\xc3\xa9sum\xc3\xa9.csv";
    const QString wanted = dir.path() + '/' + FileName::decode(name);
    const SavedFile saved = writeNewFile(wanted, writing("x"));
    EXPECT_EQ(saved.path, wanted);
    EXPECT_EQ(namesIn(dir.path()), QList<QByteArray>{name});
}

TEST_F(NewFile, NothingIsLeftBehindByAFailure) {
    // The callback fails after it has written, so there is already content to clean up.
    const SavedFile saved = writeNewFile(path("fail.csv"), [](QFileDevice& out) {
        out.write("half");
        return false;
    });
    EXPECT_TRUE(saved.path.isEmpty());
    EXPECT_FALSE(saved.error.isEmpty());
    EXPECT_TRUE(namesIn(dir.path()).isEmpty());
}

TEST_F(NewFile, NothingIsLeftBehindBySigintOrSigterm) {
    for (int sig : {SIGINT, SIGTERM}) {
        // The child sends one byte through this pipe once it is inside the callback. The parent's
        // read blocks until then, so the signal always lands in the middle of a save.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        // The save runs in a child process because the signal has to end it without ending the
        // test program.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            writeNewFile(path("big.csv"), [&](QFileDevice& out) {
                out.write("part of it");
                out.flush();
                ::write(ready[1], "w", 1);
                ::pause();  // the signal ends the program here
                return true;
            });
            ::_exit(0);
        }
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(namesIn(dir.path()).size(), 1) << "the temporary file, while writing";
        ::kill(child, sig);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child must die of the signal itself: cleaning up and then exiting normally would
        // hide from its parent why it ended.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "ended by the signal";
        EXPECT_TRUE(namesIn(dir.path()).isEmpty()) << "signal " << sig;
        ::close(ready[0]);
        ::close(ready[1]);
    }
}

TEST_F(NewFile, TargetsAreCheckedBeforeAnyWork) {
    // One file serves two cases: as a name already taken, and as a parent that is not a folder.
    QFile plain(path("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    const struct {
        QString target;
        QString says;  // empty: the target is fine
    } cases[] = {
        {path("fine.csv"), ""},
        {path("plain"), "already exists"},
        {path("missing/x.csv"), "the folder " + path("missing") + " does not exist"},
        {path("plain/x.csv"), path("plain") + " is not a folder"},
        {path("") + QString(300, 'n') + ".csv", "the name is too long"},
    };
    for (const auto& c : cases) {
        const QString problem = checkNewFile(c.target);
        // Every string contains the empty string, so a target that is fine needs its own
        // comparison with an empty problem.
        if (c.says.isEmpty())
            EXPECT_EQ(problem, QString());
        else
            EXPECT_TRUE(problem.contains(c.says)) << problem.toStdString();
    }
    EXPECT_EQ(namesIn(dir.path()), QList<QByteArray>{"plain"}) << "the checks leave nothing";
}

}  // namespace
