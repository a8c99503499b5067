#pragma once
// One captured image held in the script: a picture of a browser window (scaled, and labelled when
// asked) or of a chart, stored JPEG-encoded inside the item so that it is saved and loaded with
// the script. Screen shots and failing assertions hang it in the tree; the save item's image
// export writes it beside the saved file. A reviewer may note on it and mark it failed (counted as
// an assertion).

#include "app/items/capture/FolderImage.h"
#include "core/model/ScriptItem.h"
#include "core/model/Summary.h"
#include "platform/screen/Picture.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;

class CaptureItem : public ScriptItem, public Summarizable, public FolderImage {
    OSTREL_DECLARE_SERIAL(CaptureItem)
public:
    enum class Region { Window, WholePage };
    enum class Label { None, Drawn };

    // For loading: no image; a file of the first schema, which holds no time, stamps it now.
    CaptureItem();
    // Captures the browser's window scaled by the factor (0.5 for 50 %). Throws GenericException
    // when the browser gives no picture.
    CaptureItem(ScriptDocument* document, Browser& browser, const std::wstring& label, float scale, Label addLabel,
        Region region);
    // Takes a picture made elsewhere (a chart, the desktop); no name, time stamp 0.
    CaptureItem(ScriptDocument* document, const screen::Picture& picture);
    ~CaptureItem() override;

    [[nodiscard]] const std::wstring& getName() const { return m_name; }
    void setName(const std::wstring& name) { m_name = name; }
    [[nodiscard]] std::time_t getTimeStamp() const { return m_timeStamp; }
    void setTimeStamp(std::time_t time) { m_timeStamp = time; }
    [[nodiscard]] const std::vector<std::uint8_t>& getData() const { return m_data; }
    [[nodiscard]] const bool& getFailedReview() const { return m_failedReview; }
    void setFailedReview(const bool& failed) { m_failedReview = failed; }
    [[nodiscard]] const std::wstring& getReviewNotes() const { return m_reviewNotes; }
    void setReviewNotes(const std::wstring& notes) { m_reviewNotes = notes; }

    // Encodes the picture (JPEG) as the item's image.
    void setImage(const screen::Picture& picture);
    // The decoded image; a null picture when there is none or it cannot be read (logged).
    [[nodiscard]] screen::Picture loadImage() const;
    // In the format the path's extension names. Failures are logged.
    void saveToFile(const std::filesystem::path& path) const;
    // "ostrel-<id>.png" in the folder.
    void saveToFolder(const std::filesystem::path& folder) override;
    [[nodiscard]] std::optional<NamedImage> namedImage() override;

    // The ScriptItem part, then "Name" (the image goes beside the exported file).
    [[nodiscard]] std::wstring toXml() const override;
    [[nodiscard]] bool isSummaryLoadable(int schema) const override { return schema > 2; }
    // The summary is the children's, plus one assertion while the review failed.
    void notifyModified(long id) override;

    // Writes the text at the top left, in a height that fits the picture's width.
    static void drawLabel(screen::Picture& picture, const std::wstring& text);
    // "Ostrel Capture <name> - <time>".
    [[nodiscard]] static std::wstring labelText(const std::wstring& name, std::time_t time);
    // The label's font height for a text of that length on a picture of that width.
    [[nodiscard]] static int labelHeight(std::size_t length, int width);

    static log4cpp::Category& log;

    // The name, the time and the review, in stored order.
    [[nodiscard]] static const PropertyTable<CaptureItem>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void serializeData(CXArchive& archive);
    void afterLoad(CXArchive& archive, const ArchivedFormat& format);

    std::vector<std::uint8_t> m_data;
    std::wstring m_reviewNotes;
    bool m_failedReview = false;
    std::time_t m_timeStamp = 0;
    std::wstring m_name;
};

} // namespace ostrel
