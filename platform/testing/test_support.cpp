#include "platform/testing/test_support.h"

#include <QFile>
#include <clocale>
#include <gtest/gtest.h>

namespace testing_support {

DialogRecorder::DialogRecorder() {
    previous_ = platform::setDialogHandler([this](const platform::DialogRequest& r) {
        requests_.push_back(r);
        if (answers_.empty()) // OK, and file dialogs cancelled
            answers_.push_back(platform::DialogAnswer{});
        platform::DialogAnswer a = std::move(answers_.front());
        answers_.pop_front();
        return a;
    });
}

DialogRecorder::~DialogRecorder() { platform::setDialogHandler(previous_); }

std::vector<QString> DialogRecorder::texts() const {
    std::vector<QString> out;
    for (const auto& r : requests_)
        out.push_back(r.text);
    return out;
}

ScopedCLocale::ScopedCLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
    installed_ = std::setlocale(LC_ALL, name) != nullptr;
    if (!installed_)
        ADD_FAILURE() << "the locale " << name << " is not installed (./dev test installs it)";
}

ScopedCLocale::~ScopedCLocale() { std::setlocale(LC_ALL, saved_.c_str()); }

std::vector<unsigned char> readFileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray b = f.readAll();
    return std::vector<unsigned char>(b.begin(), b.end());
}

} // namespace testing_support
