// The activity view behind the core's ShareSheet: the files as file URLs, presented over the app's
// window (from its middle on an iPad, where it is a popover). Built for iOS only.

#import <UIKit/UIKit.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <memory>

#include "ShareSheet.h"

namespace {

void finish(std::shared_ptr<std::function<void(engine::ShareEnd)>> done, engine::ShareEnd end) {
    QMetaObject::invokeMethod(
        qApp, [done, end] { (*done)(end); }, Qt::QueuedConnection);
}

UIViewController* topController() {
    for (UIScene* scene in UIApplication.sharedApplication.connectedScenes) {
        if (![scene isKindOfClass:[UIWindowScene class]]) continue;
        for (UIWindow* window in ((UIWindowScene*)scene).windows) {
            if (!window.isKeyWindow) continue;
            UIViewController* top = window.rootViewController;
            while (top.presentedViewController) top = top.presentedViewController;
            return top;
        }
    }
    return nil;
}

class IosShareSheet final : public engine::ShareSheet {
  public:
    void share(std::vector<engine::SharedFile> files, std::function<void(engine::ShareEnd)> done) override {
        auto pending = std::make_shared<std::function<void(engine::ShareEnd)>>(std::move(done));
        @autoreleasepool {
            NSMutableArray* items = [NSMutableArray array];
            for (const auto& f : files)
                [items addObject:[NSURL fileURLWithPath:[NSString stringWithUTF8String:f.path.c_str()]]];
            UIViewController* top = topController();
            if (!top) {
                finish(pending, engine::ShareEnd::Failed);
                return;
            }
            UIActivityViewController* sheet = [[UIActivityViewController alloc] initWithActivityItems:items
                                                                                applicationActivities:nil];
            sheet.completionWithItemsHandler = ^(UIActivityType, BOOL completed, NSArray*, NSError* error) {
              finish(pending, error       ? engine::ShareEnd::Failed
                              : completed ? engine::ShareEnd::Shared
                                          : engine::ShareEnd::Cancelled);
            };
            if (UIPopoverPresentationController* popover = sheet.popoverPresentationController) {
                popover.sourceView = top.view;
                popover.sourceRect =
                    CGRectMake(CGRectGetMidX(top.view.bounds), CGRectGetMidY(top.view.bounds), 0, 0);
                popover.permittedArrowDirections = 0;
            }
            [top presentViewController:sheet animated:YES completion:nil];
        }
    }
};

}  // namespace

std::unique_ptr<engine::ShareSheet> iosShareSheet() {
    return std::make_unique<IosShareSheet>();
}
