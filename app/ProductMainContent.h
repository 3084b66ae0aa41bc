#pragma once

#include <QPointer>

#include <QWidget>
#include <memory>

namespace vantro {

class ProductRootView;
class ReduceMotionSource;
class WeChatPaymentSheet;
class ProductRuntime;
class SheetWindow;

// The main window's content over the runtime: the root view, which shows one screen per product
// phase, with the runtime's operations as its host actions and the runtime's ready surface; and
// the shortcut editor sheet, shown while the runtime says the editor is presented.
//
// The surfaces of billing, custom AI and the dictionary are plugged in through the root view's
// Surfaces where this content builds it (makeSurfaces); without them the root shows its
// placeholders.
class ProductMainContent final : public QWidget {
public:
    ProductMainContent(ProductRuntime& runtime, QWidget* window);
    ~ProductMainContent() override;

    ProductRootView* rootView() const { return m_root; }

private:
    void synchronize();
    void presentShortcutEditor();

    ProductRuntime& m_runtime;
    QWidget* m_window;
    ProductRootView* m_root = nullptr;
    QPointer<SheetWindow> m_shortcutEditor;
    // The payment dialog's reduced-motion setting; the dialog itself is a child of the window.
    std::unique_ptr<ReduceMotionSource> m_paymentMotion;
    QPointer<WeChatPaymentSheet> m_paymentSheet;
    // Makes the payment dialog the first time a payment is presented.
    QMetaObject::Connection m_paymentPresented;
    // Cut first when this object goes: the runtime may still announce a change while the
    // widget base class tears the children down.
    QMetaObject::Connection m_runtimeChanged;
};

} // namespace vantro
