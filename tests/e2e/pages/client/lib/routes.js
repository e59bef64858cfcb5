export function routeTitle(path) {
  const project = path.match(/^\/test\/client\/projects\/(\d+)$/);
  return project ? `Project ${project[1]}` : "Home";
}
