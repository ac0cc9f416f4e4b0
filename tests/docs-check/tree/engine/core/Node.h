/* Declares a node class whose addChild is private by default. */
class Node {
    void addChild();
};
