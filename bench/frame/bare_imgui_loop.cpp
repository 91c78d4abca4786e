// A bare GLFW + Dear ImGui window at 960 x 680 drawing one empty frame at
// least every 250 ms, closing itself after the given number of milliseconds.
#include <chrono>
#include <cstdlib>

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

int main(int argc, char** argv) {
  // Without an argument the run lasts 20000 ms; text that is not a number parses as 0, so the loop
  // body never runs.
  const auto run_for = std::chrono::milliseconds(argc > 1 ? std::atoll(argv[1]) : 20000);
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  GLFWwindow* window = glfwCreateWindow(960, 680, "bare imgui loop", nullptr, nullptr);
  if (!window) return 1;
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  // Needs the ImGui context made above; true lets the backend install its own GLFW input
  // callbacks.
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  const auto start = std::chrono::steady_clock::now();
  // Checked once per turn, so a run can overshoot by about one wait.
  while (!glfwWindowShouldClose(window) && std::chrono::steady_clock::now() - start < run_for) {
    const auto frame_start = std::chrono::steady_clock::now();
    // Both backends go before ImGui::NewFrame, which relies on the display size and time step that
    // the GLFW one sets.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::Render();
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
    // Time spent drawing and swapping counts: a 0.016 s frame leaves 0.234 s.
    const double wait = 0.25 - std::chrono::duration<double>(std::chrono::steady_clock::now() - frame_start).count();
    // An event ends the wait early, so input brings frames sooner; an overlong frame still polls.
    if (wait > 0) glfwWaitEventsTimeout(wait);
    else glfwPollEvents();
  }
  // Backends shut down while their ImGui and GL contexts still exist.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
