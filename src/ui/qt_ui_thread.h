#pragma once

#include <QObject>

#include "app/ui_thread.h"

namespace ferrodot {

// Posts work to the thread this object lives on (create it on the UI thread). Work still queued
// when the object is destroyed is dropped.
class QtUiThread final : public QObject, public UiThread {
    Q_OBJECT

  public:
    explicit QtUiThread(QObject* parent = nullptr) : QObject(parent) {}
    void Post(std::function<void()> work) override;
};

}  // namespace ferrodot
