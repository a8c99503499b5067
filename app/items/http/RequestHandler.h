#pragma once
// The node of a request: its caption (the path alone when the request before it went to the same
// site, else the URL without its query; statistics of the last response when asked for) and its
// state image.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class Request;

class RequestHandler : public ItemHandler {
public:
    static constexpr unsigned MENU_ID = 153;
    static constexpr int PAGE_ID = 138;
    enum Image : int {
        IMAGE_REQUEST = 14,
        IMAGE_RECORDING = 16,
        IMAGE_MONITORED = 46,
        IMAGE_MONITORED_PLAYING = 47,
        IMAGE_XHR = 79,
    };
    // The preference that adds response statistics to captions.
    static constexpr std::wstring_view SHOW_STATISTICS = L"Show Statistics In Tree";

    RequestHandler(HandlerFactory& factory, Request& request);

    void onItemSignal(long id) override;
    [[nodiscard]] int getImageIndex() override { return IMAGE_REQUEST; }
    void updateImage(TreeCtrl& ctrl, TreeNode node) override;
    void refreshAll(TreeCtrl& ctrl) override;
    void createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after) override;
    [[nodiscard]] unsigned getMenuId() override { return MENU_ID; }
    bool onCommand(unsigned /*command*/) override { return false; }
    [[nodiscard]] int createPropertiesPage() override { return PAGE_ID; }
    void updateLabel() override;
    [[nodiscard]] std::wstring getGraphLegend() override;
    // The request's URL with its variables expanded.
    [[nodiscard]] std::optional<std::wstring> getResponseBaseUrl() override;

    [[nodiscard]] std::wstring computeLabel() const;
    [[nodiscard]] int computeImage() const;

private:
    Request& m_request;
};

} // namespace ostrel
