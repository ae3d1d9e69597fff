// The yardstick for Corvane's start-up: a bare Dear ImGui window on SDL2 and OpenGL 3 with
// ImGui's default font, built like the program. It reports its first frame as the program does
// under CORVANE_TRACE_FRAMES, and draws only on events.
//
// Dear ImGui hides a window whose size it has yet to measure for one frame, so this window's
// first frame is an empty one. Built with CORVANE_BARE_DRAWS_FIRST_FRAME, the window is sized up
// front and its first frame shows it, as Corvane's first frame shows the whole interface.
#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <cstdio>

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        1120, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  SDL_GL_SetSwapInterval(1);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  ImGui_ImplOpenGL3_Init("#version 130");

  unsigned long long frames = 0;
  for (bool running = true; running;) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
#ifdef CORVANE_BARE_DRAWS_FIRST_FRAME
    ImGui::SetNextWindowSize({300, 100}, ImGuiCond_FirstUseEver);
#endif
    ImGui::Begin("Hello");
    ImGui::TextUnformatted("A bare window");
    ImGui::End();
    ImGui::Render();
    glViewport(0, 0, 1120, 720);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
    std::fprintf(stderr, "frame %llu presented\n", ++frames);
    SDL_Event event;
    if (SDL_WaitEvent(&event) != 0) {
      do {
        ImGui_ImplSDL2_ProcessEvent(&event);
        running = running && event.type != SDL_QUIT;
      } while (SDL_PollEvent(&event) != 0);
    }
  }
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
