#include "mcp/connector_main.h"

int main(int argc, char** argv) {
    return velmor::connector_main(argc, argv);
}
