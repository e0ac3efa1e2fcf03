#pragma once

#include <QObject>

#include <memory>
#include <string>

#include "app/services.h"
#include "service_client/endpoint_selector.h"
#include "service_client/link_parser.h"
#include "service_client/video_list.h"
#include "service_client/video_list_view.h"
#include "ui/api_settings_window.h"
#include "ui/qt_announcement_box.h"
#include "ui/qt_ui_thread.h"

namespace ferrodot {

class MainWindow;
class ParseService;

struct ParseControllerParts {
    MainWindow& window;
    ParseService& service;
    Services services;
    std::string endpointListPath;  // apiList.txt
    std::string builtInEndpoint;
    ApiSettingsLogin login;  // the log-in buttons of the API settings window
};

// Link parsing and the endpoints on the main window: the parse button, 自动加标题选择框, the
// advanced-mode gesture, the announcement, the API box and its settings window.
class ParseController final : public QObject, private VideoListView, private EndpointBoxView {
  public:
    explicit ParseController(ParseControllerParts parts, QObject* parent = nullptr);
    ~ParseController() override;

    // Fills 组合框1 from apiList.txt (start-up; the settings loader then selects in it).
    void LoadEndpointList() { selector_.LoadEndpointList(); }

    // The rows of 视频列表框 as the last parse left them; any thread may read them.
    const VideoList& videoList() const { return videoList_; }
    // 公告编辑框, for anyone with an announcement; any thread.
    AnnouncementBox& announcement() { return announcement_; }
    LinkParser& linkParser() { return parser_; }

  private:
    // VideoListView
    void ShowRows(const std::vector<VideoRow>& rows) override;
    void AppendRows(const std::vector<VideoRow>& rows) override;
    void SelectRow(std::optional<std::size_t> row) override;
    // EndpointBoxView
    void SetEndpointEntries(const std::vector<EndpointEntry>& entries) override;
    void SelectEndpointEntry(int index) override;
    bool RunApiSettings() override;

    std::string LinkText() const;
    // Parses the links the box's text names.
    void ParseLinkBox();

    ParseControllerParts parts_;
    QtUiThread uiThread_;
    QtAnnouncementBox announcement_;
    VideoList videoList_;
    EndpointSelector selector_;
    LinkParser parser_;  // last: its threads end before the rest goes away
};

}  // namespace ferrodot
