#include <gtest/gtest.h>

#include <QCoreApplication>

// The store asks the application object for the program's own path.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
