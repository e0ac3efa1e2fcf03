#pragma once

#include <QObject>

#include <mutex>
#include <string>

class QLineEdit;

namespace ferrodot {

// A copy of a line edit's text that the UI thread keeps current, so worker threads can read it
// without waiting for the UI thread.
class LineEditMirror final : public QObject {
  public:
    // On the UI thread.
    explicit LineEditMirror(QLineEdit& edit);

    // From any thread.
    std::string Text() const;

  private:
    mutable std::mutex mutex_;
    std::string text_;
};

}  // namespace ferrodot
