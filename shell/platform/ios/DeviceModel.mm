// The device's kind as iOS names it ("iPhone", "iPad", "iPod touch"): the app tells iOS devices and
// picks its content area by it. Built for iOS only.

#import <UIKit/UIKit.h>

#include <string>

std::string iosDeviceModel() {
    @autoreleasepool {
        NSString* model = [[UIDevice currentDevice] model];
        return model ? std::string([model UTF8String]) : std::string();
    }
}
