// Parse tree housekeeping: freeing without recursion, deep copies and the
// parent links.
#include "shell/syntax.h"

#include <vector>

syntax_node::~syntax_node()
{
    // A script read as one string is one long chain, and statements nest:
    // everything below this node is taken off it and freed from a list, so
    // that freeing never recurses, however long or deep the tree.
    std::vector<std::unique_ptr<syntax_node>> pending;
    auto detach = [&pending](syntax_node& node) {
        if (node.next)
            pending.push_back(std::move(node.next));
        if (node.child)
            pending.push_back(std::move(node.child));
        if (node.command && node.command->body)
            pending.push_back(std::move(node.command->body));
    };
    detach(*this);
    while (!pending.empty()) {
        std::unique_ptr<syntax_node> node = std::move(pending.back());
        pending.pop_back();
        detach(*node);
    }  // each node is freed with nothing left below it
}

namespace {

std::unique_ptr<syntax_node> copy_chain(const syntax_node* node, syntax_node* parent);

std::unique_ptr<command_record> copy_command(const command_record& from, syntax_node* owner)
{
    auto to = std::make_unique<command_record>();
    to->kind = from.kind;
    to->id = from.id;
    to->words = from.words;
    for (const redirect_entry& r : from.redirections) {
        // Copied field by field because the owned here-document makes the entry move-only; the
        // copy gets a here-document of its own.
        redirect_entry copy;
        copy.handle = r.handle;
        copy.kind = r.kind;
        copy.target = r.target;
        if (r.heredoc)
            copy.heredoc = std::make_unique<heredoc_entry>(*r.heredoc);
        to->redirections.push_back(std::move(copy));
    }
    if (from.body)
        to->body = copy_chain(from.body.get(), owner);
    return to;
}

std::unique_ptr<syntax_node> copy_one(const syntax_node* from, syntax_node* parent)
{
    auto to = std::make_unique<syntax_node>();
    to->kind = from->kind;
    to->op = from->op;
    to->flags = from->flags;
    to->section = from->section;
    to->line = from->line;
    to->parent = parent;
    if (from->command)
        to->command = copy_command(*from->command, to.get());
    if (from->child)
        to->child = copy_chain(from->child.get(), to.get());
    return to;
}

std::unique_ptr<syntax_node> copy_chain(const syntax_node* node, syntax_node* parent)
{
    std::unique_ptr<syntax_node> head;
    // Points at the link to fill next, which keeps the order and needs no special case for the
    // first node.
    std::unique_ptr<syntax_node>* tail = &head;
    for (; node; node = node->next.get()) {
        *tail = copy_one(node, parent);
        tail = &(*tail)->next;
    }
    return head;
}

}  // namespace

std::unique_ptr<syntax_node> copy_tree(const syntax_node* tree)
{
    // Siblings after `tree` are copied too, and the top nodes get a null parent.
    return tree ? copy_chain(tree, nullptr) : nullptr;
}

// Sets the parent links of a chain and everything below it.
void link_parents(syntax_node* node, syntax_node* parent)
{
    for (; node; node = node->next.get()) {
        node->parent = parent;
        if (node->command && node->command->body)
            link_parents(node->command->body.get(), node);
        if (node->child)
            link_parents(node->child.get(), node);
    }
}

int for_each_simple_command(const syntax_node* node, int (*visit)(const command_record& command, void* data),
                            void* data)
{
    for (; node; node = node->next.get()) {
        int result = 0;
        if (node->kind == node_command && node->command) {
            const command_record& c = *node->command;
            if (c.kind == command_simple)
                result = visit(c, data);
            else if (c.body)
                result = for_each_simple_command(c.body.get(), visit, data);
        } else if (node->kind == node_section && node->command && node->command->body) {
            result = for_each_simple_command(node->command->body.get(), visit, data);
        }
        // A negative result from the body must not be overwritten by the child's, because it is
        // what stops the walk. Zero and positive results continue it.
        if (result >= 0 && node->child)
            result = for_each_simple_command(node->child.get(), visit, data);
        if (result < 0)
            return result;
    }
    return 0;
}
