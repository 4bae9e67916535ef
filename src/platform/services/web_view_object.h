// The scene side of an embedded web view. A layout rectangle (LayoutRect) is
// an area of a scene object in its local units, centred on the object; a
// WebViewObject, added to a scene object, creates a view from the active
// WebViewFactory and keeps its frame on a layout rectangle: BindFrame takes
// the rectangle's corners through the world and the main camera to screen
// pixels (a rectangle under a UI layer follows the layer's scale), so a view
// bound again after its panel moved sits where the panel now is. The view is
// destroyed with the object.
//
//   auto* web = panel->AddComponent<engine::WebViewObject>();
//   web->Create();                      // null view if no factory: logged
//   web->BindFrame(*rectObject->GetComponent<engine::LayoutRect>());
//   web->View()->Load(url);
#pragma once

#include <memory>

#include "platform/engine/component.h"
#include "platform/services/web_view.h"
#include "platform/system/math.h"

namespace engine {

class LayoutRect : public Component {
  public:
    Vec2 size{0.0f, 0.0f};  // width and height, local units
    // The rectangle's four corners in screen pixels, as one ScreenRect
    // (rounded outward), for the main camera now.
    ScreenRect ScreenFrame() const;
};

class WebViewObject : public Component {
  public:
    // Makes the view (replacing one made before). False, with an error line,
    // when no factory is installed.
    bool Create();
    WebView* View() const { return view_.get(); }
    // Sets the view's frame to `rect`'s screen frame now.
    void BindFrame(const LayoutRect& rect);
    // Drops the view at once (also done when the object is destroyed).
    void DestroyView();

    void OnDestroy() override { DestroyView(); }

  private:
    std::unique_ptr<WebView> view_;
};

}  // namespace engine
