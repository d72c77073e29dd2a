com.yrtgames.maze
