#pragma once

#include <mutex>
#include <string>

namespace ferrodot {

// The option controls of the main window as plain values. The window writes them on the UI
// thread whenever a control changes; worker threads read a copy without touching a widget.
struct MainOptionValues {
    std::string saveFolder;            // 保存位置编辑
    std::string qualityText;           // 清晰度, the selected item's text ("1080P")
    int qualityValue = 80;             // 清晰度, the selected item's value (the service's qn)
    std::string outputFormat = "mp4";  // 输出格式
    std::string concurrentTasksText = "1";  // 同时任务数编辑框, as typed
    bool autoTitle = true;                  // 自动加标题选择框
    bool autoFolder = false;                // 自动以视频标题创建目录
    bool autoExit = false;                  // 自动任务完成后自动退出选择框
};

class MainOptions {
  public:
    MainOptionValues Get() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    template <typename Change>
    void Update(Change&& change) {
        std::lock_guard lock(mutex_);
        change(values_);
    }

  private:
    mutable std::mutex mutex_;
    MainOptionValues values_;
};

}  // namespace ferrodot
