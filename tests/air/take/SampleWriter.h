// The sample pages written into a test's folder by the sample writer the build made
// (MAKE_SAMPLES, set for the take tests that use it).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace ombrix::test {

inline ::testing::AssertionResult writeSamples(const QString& Folder)
{
    QProcess maker;
    maker.start(QStringLiteral(MAKE_SAMPLES), {Folder});
    if (!maker.waitForFinished(30000))
        return ::testing::AssertionFailure() << "the sample writer did not finish";
    if (maker.exitCode() != 0)
        return ::testing::AssertionFailure() << maker.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace ombrix::test
