// Vantro's entry point: the application configured by the information dictionary built into it.
#include "ApplicationEntry.h"

#include "Product/ProductConfigurationLoader.h"

int main(int argc, char** argv)
{
    return vantro::runApplication(argc, argv, [] {
        vantro::ApplicationOptions options;
        options.information = vantro::ProductConfigurationLoader::bundleInformation();
        return options;
    });
}
