// The sample pages of samples/make_samples, written once per test suite into a temporary folder;
// the test program is built with MAKE_SAMPLES naming the generator.
#pragma once

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class SampleFolder : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        QProcess generator;
        generator.start(QStringLiteral(MAKE_SAMPLES), {dir_->path()});
        ASSERT_TRUE(generator.waitForFinished(30000));
        ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().constData();
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    // Full paths of the sample pages, by name.
    static QStringList pages()
    {
        QStringList list;
        for (const QString& name : QDir(dir_->path()).entryList({QStringLiteral("*.pgw")}, QDir::Files, QDir::Name))
            list << dir_->filePath(name);
        return list;
    }

    inline static QTemporaryDir* dir_ = nullptr;
};
